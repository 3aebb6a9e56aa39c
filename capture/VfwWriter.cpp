/*
 * Keeps the state of a writer that has no codec behind it: open on a fresh writer fails and marks
 * it unusable, and reset clears that mark.
 */
#include "capture/VfwWriter.h"

namespace vistrel {

VfwWriter::VfwWriter() { reset(); }

bool VfwWriter::ready() const { return false; }

void VfwWriter::reset() {
    fileName_.clear();
    frameCount_ = 0;
    width_ = 0;
    height_ = 0;
    usable_ = true;
}

bool VfwWriter::open(const std::string&, int, const CompressorOptions*, int width, int height) {
    width_ = width;
    height_ = height;
    // The size above is stored even when this refuses a second open or an unusable writer.
    if (frameCount_ > 0 || !fileName_.empty() || !usable_) return false;
    // No codec layer to create the file through.
    usable_ = false;
    return false;
}

bool VfwWriter::writeFrame(const uint8_t*, int* samplesWritten, int* bytesWritten) {
    if (samplesWritten) *samplesWritten = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (fileName_.empty() || !usable_) return false;
    usable_ = false;
    return false;
}

void VfwWriter::close() {
    // An unusable writer keeps its state here; reset has to be called directly.
    if (!usable_ || (frameCount_ == 0 && fileName_.empty())) return;
    reset();
}

}  // namespace vistrel
