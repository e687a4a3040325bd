#pragma once

// The kind byte of a content allocation: which page shows the content.
enum ContentKind {
    KIND_SLIDES = 0,
    KIND_APPSHARE = 1,
    KIND_WHITEBOARD = 2,
    KIND_WELCOME = 3,
    KIND_COBROWSING = 4,
    KIND_PAUSED = 5
};
