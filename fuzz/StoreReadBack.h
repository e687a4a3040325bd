#pragma once

#include <utility>
#include <vector>

class DataStore;

// Fails the run unless each inclusive range (first, last) the store calls available reads back
// with all its bytes.
void checkRangesReadBack(DataStore& store,
                         const std::vector<std::pair<unsigned, unsigned>>& ranges);
