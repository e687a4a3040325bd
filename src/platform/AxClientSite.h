#pragma once

// The container's side of a hosted control: asked before a property changes, told after.
class AxClientSite {
public:
    virtual ~AxClientSite() = default;
    // False refuses the change.
    virtual bool onRequestEdit(const char* property) = 0;
    virtual void onChanged(const char* property) = 0;
};
