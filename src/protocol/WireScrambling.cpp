/*
 * Scrambles frames before sending and undoes it on bytes seen later. The key is one frame byte XOR
 * kScrambleBase, and that byte lies in the unscrambled head, so the same key can be read again
 * from the scrambled bytes.
 */
#include "protocol/WireScrambling.h"

#include "protocol/Frame.h"

namespace {

constexpr size_t kShortest = 4;

std::uint8_t KeyAt(const TBytes& bytes, size_t offset) {
    return static_cast<std::uint8_t>(ByteAt(bytes, offset) ^ Frame::kScrambleBase);
}

bool IsTwoByteAddressKind(int protocolKind) {
    return protocolKind == 3 || protocolKind == kProtocolRtu61 || protocolKind == 11;
}

}  // namespace

TBytes ScrambleForSend(const TBytes& frame, int protocolKind) {
    // Frames of four bytes or fewer, and protocol kinds not listed here, go out unchanged.
    if (frame.size() <= kShortest) return frame;
    if (protocolKind == kProtocolRtu6) return ScrambleFrom4th(frame, KeyAt(frame, 2));
    if (IsTwoByteAddressKind(protocolKind)) return ScrambleFrom5th(frame, KeyAt(frame, 3));
    return frame;
}

TBytes UnscrambleSent(const TBytes& bytes) {
    if (bytes.size() <= kShortest) return bytes;
    // The CRC tells the address width: unscrambled with the wrong key it does not hold.
    TBytes plain = ScrambleFrom4th(bytes, KeyAt(bytes, 2));
    // The one-byte reading is tried first and wins when its item parses and its CRC holds; if
    // neither width passes, the bytes come back as given.
    if (Frame::ReplyItem(plain, Frame::kOneByteAddress) != Frame::kNotAFrame &&
        Frame::CheckCrc(plain))
        return plain;
    plain = ScrambleFrom5th(bytes, KeyAt(bytes, 3));
    if (Frame::ReplyItem(plain, Frame::kTwoByteAddress) != Frame::kNotAFrame &&
        Frame::CheckCrc(plain))
        return plain;
    return bytes;
}

TBytes UnscrambleReceived(const TBytes& bytes) {
    if (bytes.size() <= kShortest) return bytes;
    TBytes plain = ScrambleFrom4th(bytes, KeyAt(bytes, 1));
    // Received bytes are judged only by whether an item parses, without checking the CRC.
    if (Frame::ReplyItem(plain, Frame::kOneByteAddress) != Frame::kNotAFrame) return plain;
    plain = ScrambleFrom5th(bytes, KeyAt(bytes, 2));
    if (Frame::ReplyItem(plain, Frame::kTwoByteAddress) != Frame::kNotAFrame) return plain;
    return bytes;
}
