#include "platform/JpegMarkers.h"

#include <cstddef>

namespace quorvane::JpegMarkers {

bool storesUntransformedRgb(const std::string& jpeg) {
    const auto byte = [&](std::size_t at) { return at < jpeg.size() ? static_cast<unsigned char>(jpeg[at]) : 0; };
    bool marked = false; // JFIF or Adobe
    for (std::size_t at = 2; byte(at) == 0xFF && at + 4 <= jpeg.size();) {
        const unsigned char marker = byte(at + 1);
        const std::size_t length = std::size_t(byte(at + 2)) << 8 | byte(at + 3);
        if ((marker == 0xE0 && jpeg.compare(at + 4, 4, "JFIF") == 0) ||
            (marker == 0xEE && jpeg.compare(at + 4, 5, "Adobe") == 0)) {
            marked = true;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            return !marked && byte(at + 9) == 3 && byte(at + 10) == 'R' && byte(at + 13) == 'G' && byte(at + 16) == 'B';
        }
        if (marker == 0xDA || length < 2) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

std::string pictureOnly(const std::string& jpeg) {
    const auto byte = [&](std::size_t at) {
        return at < jpeg.size() ? static_cast<unsigned char>(jpeg[at]) : 0;
    };
    if (byte(0) != 0xFF || byte(1) != 0xD8) {
        return jpeg;
    }
    std::string picture = jpeg.substr(0, 2);
    for (std::size_t at = 2; at + 2 <= jpeg.size();) {
        if (byte(at) != 0xFF) {
            return jpeg;
        }
        const unsigned char marker = byte(at + 1);
        if (marker == 0xD9) {
            return picture + "\xFF\xD9";
        }
        if (marker == 0xFF) { // fill before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
            picture.append(jpeg, at, 2);
            at += 2;
            continue;
        }
        const std::size_t end = at + 2 + (std::size_t(byte(at + 2)) << 8 | byte(at + 3));
        if (end > jpeg.size() || end < at + 4) {
            return jpeg;
        }
        const bool application = marker >= 0xE0 && marker <= 0xEF;
        const bool kept = (!application && marker != 0xFE) || marker == 0xE0 || marker == 0xEE ||
                          (marker == 0xE2 && jpeg.compare(at + 4, 11, "ICC_PROFILE") == 0);
        if (kept) {
            picture.append(jpeg, at, end - at);
        }
        at = end;
        if (marker ==
            0xDA) { // the scan's data runs to the next marker: 0xFF followed by other than 0 or a restart
            std::size_t next = at;
            while (next + 1 < jpeg.size() && !(byte(next) == 0xFF && byte(next + 1) != 0 &&
                                               (byte(next + 1) < 0xD0 || byte(next + 1) > 0xD7))) {
                ++next;
            }
            if (next + 1 >= jpeg.size()) {
                return jpeg;
            }
            picture.append(jpeg, at, next - at);
            at = next;
        }
    }
    return jpeg;
}

} // namespace quorvane::JpegMarkers
