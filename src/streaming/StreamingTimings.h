#pragma once

// The intervals of a streaming download. Tests shorten them; the product keeps these values.
struct StreamingTimings {
    // A batch without an answer is asked for again after this long.
    int retryIntervalMs = 20000;
    // A transfer that makes no progress for this long fails.
    int transferTimeoutMs = 60000;
    // However steadily it arrives, a reply fails unless it is complete within this long plus the
    // time the most it may bring takes at minimumBytesPerSecond.
    int replyDeadlineMs = 60000;
    int minimumBytesPerSecond = 4096;
};
