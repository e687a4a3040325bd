#pragma once

// The bytes of one field, inside the record they belong to: valid while that record lives and
// stays attached to its field list.
struct RawField {
    const unsigned char* data = nullptr;
    unsigned length = 0;
};
