/*
 * Holds the loaded recording in one file-local pointer that set replaces and archive reads.
 */
#include "viewer/CurrentRecording.h"

namespace {

Archive* g_currentRecording = nullptr;

} // namespace

Archive* CurrentRecording::archive() {
    return g_currentRecording;
}

void CurrentRecording::set(Archive* archive) {
    g_currentRecording = archive;
}
