// Tools that pipe binary data use standard input and output as byte streams.
#pragma once

namespace tarvex::platform {

// Makes stdin and stdout pass every byte unchanged: no line-end translation
// and no end-of-file character. False when the system refuses.
bool UseBinaryStandardStreams() noexcept;

}  // namespace tarvex::platform
