#pragma once

// What a JPEG stream's markers say about how readers will decode its colours.

#include <string>

namespace quorvane::JpegMarkers {

// Whether the stream holds three components of RGB as they are, which libjpeg recognises by the
// components' names ('R', 'G', 'B') when neither a JFIF nor an Adobe marker says otherwise. PDF
// readers go by the markers alone and decode such data as YCbCr, in wrong colours. libtiff writes
// it so for a TIFF of RGB in JPEG, as ImageMagick makes by default.
bool storesUntransformedRgb(const std::string& jpeg);

// The stream with only what its picture needs: its frame, tables and scans, and the JFIF, colour
// profile and Adobe markers. A camera's or an editor's data (EXIF with the place a photo was taken,
// XMP, IPTC, comments) and whatever follows the end of the picture (a second picture of a pair, a gain map)
// would otherwise go into every copy of the searchable PDF. A stream it cannot follow is returned
// as it is.
std::string pictureOnly(const std::string& jpeg);

} // namespace quorvane::JpegMarkers
