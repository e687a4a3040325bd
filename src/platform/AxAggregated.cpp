/*
 * Defines the virtual destructor of the aggregated-object base as defaulted.
 */
#include "platform/AxAggregated.h"

AxAggregated::~AxAggregated() = default;
