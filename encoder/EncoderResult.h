/*
 * Result codes of the encoder calls, with zero meaning success.
 */
#pragma once

namespace vistrel {

enum EncoderResult : int {
    Ok = 0,
    EncodeFailed = 1,
    BadHandle = 2,
    BadParams = 3,
    FileError = 4,
    NoMemory = 5,
    WrongState = 6,
};

}  // namespace vistrel
