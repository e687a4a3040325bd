#pragma once

#include <functional>

// Waits up to timeoutMs for the condition, polling it every few milliseconds without
// processing any event, so that signals queued to this thread meanwhile stay undelivered; true
// once it holds. For conditions another thread makes true (the audio thread's position).
bool waitWithoutEvents(const std::function<bool()>& condition, int timeoutMs);
