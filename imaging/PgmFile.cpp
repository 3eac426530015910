// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PgmFile.h"

#include <string>

namespace orbelt {
namespace {

constexpr std::uint64_t kLargestNumber = 0x7FFFFFFF;

bool IsSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Walks the header and the plain raster: numbers separated by white space,
// with comments from '#' to the end of the line in the header.
class Scanner {
public:
    explicit Scanner(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    void SkipSpaceAndComments()
    {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r')
                    ++at_;
            } else if (IsSpace(bytes_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }
    void SkipSpace()
    {
        while (at_ < bytes_.size() && IsSpace(bytes_[at_]))
            ++at_;
    }
    // A decimal number of at most kLargestNumber; nothing when the next
    // character is not a digit or the number is larger.
    std::optional<std::uint64_t> Number()
    {
        if (at_ >= bytes_.size() || !IsDigit(bytes_[at_]))
            return std::nullopt;
        std::uint64_t value = 0;
        while (at_ < bytes_.size() && IsDigit(bytes_[at_])) {
            value = value * 10 + (bytes_[at_++] - '0');
            if (value > kLargestNumber)
                return std::nullopt;
        }
        return value;
    }
    std::size_t Position() const { return at_; }
    std::size_t Remaining() const { return bytes_.size() - at_; }
    bool AtSpace() const { return at_ < bytes_.size() && IsSpace(bytes_[at_]); }
    void Advance() { ++at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
};

DecodedImage Damaged(const std::string& why)
{
    return RefusedImage(ImageFormat::Pgm, ImageVerdict::Damaged, "not a sound PGM file: " + why);
}

DecodedImage Other(const std::string& what, const char* conversion)
{
    return RefusedImage(ImageFormat::Pgm, ImageVerdict::NotEightBit, what + "; convert it with: convert " + conversion);
}

}  // namespace

bool HasNetpbmSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

DecodedImage DecodePgm(std::span<const std::uint8_t> bytes)
{
    if (!HasNetpbmSignature(bytes))
        return Damaged("no PGM signature");
    switch (bytes[1]) {
    case '1':
    case '4': return Other("PBM (1-bit) file", "in.pbm out.pgm");
    case '3':
    case '6': return Other("PPM (colour) file", "in.ppm -colorspace Gray out.pgm");
    case '7': return Other("PAM file", "in.pam -alpha off -colorspace Gray -depth 8 out.pgm");
    default: break;
    }
    const bool plain = bytes[1] == '2';
    Scanner scan(bytes, 2);
    if (!scan.AtSpace() && !(bytes.size() > 2 && bytes[2] == '#'))
        return Damaged("no white space after the signature");
    std::uint64_t fields[3] = {};
    for (std::uint64_t& field : fields) {
        scan.SkipSpaceAndComments();
        const auto number = scan.Number();
        if (!number)
            return Damaged("header is not three whole numbers (width, height, maxval)");
        field = *number;
    }
    const auto [width, height, maxValue] = fields;
    if (width == 0 || height == 0)
        return Damaged(std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (maxValue == 0)
        return Damaged("maxval 0");
    if (maxValue > 65535)
        return Damaged("maxval " + std::to_string(maxValue) + " (at most 65535)");
    if (maxValue > 255)
        return Other("16-bit PGM (maxval " + std::to_string(maxValue) + ")", "in.pgm -depth 8 out.pgm");
    // One white space character ends the header.
    if (!scan.AtSpace())
        return Damaged("no white space after the maxval");
    scan.Advance();

    // Each value takes a byte in a binary file, and a digit and a
    // separator (but the last) in a plain one.
    const std::uint64_t cells = width * height;
    const std::uint64_t room = plain ? (scan.Remaining() + 1) / 2 : scan.Remaining();
    if (cells > room)
        return Damaged("pixel data cut short (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)");

    DecodedImage image;
    image.format = ImageFormat::Pgm;
    image.kind = ImageKind::Grey;
    image.maxValue = static_cast<int>(maxValue);
    IndexedBitmap& bitmap = image.bitmap;
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.palette = GreyPalette(image.maxValue);
    bitmap.pixels.resize(cells);
    if (plain) {
        for (std::uint64_t i = 0; i < cells; ++i) {
            scan.SkipSpace();
            const auto value = scan.Number();
            if (!value)
                return Damaged("pixel " + std::to_string(i) + " is not a whole number");
            if (*value > maxValue)
                return Damaged("value " + std::to_string(*value) + " exceeds the maxval " + std::to_string(maxValue));
            bitmap.pixels[i] = static_cast<std::uint8_t>(*value);
        }
    } else {
        const std::uint8_t* from = bytes.data() + scan.Position();
        for (std::uint64_t i = 0; i < cells; ++i) {
            if (from[i] > maxValue)
                return Damaged("value " + std::to_string(from[i]) + " exceeds the maxval " + std::to_string(maxValue));
            bitmap.pixels[i] = from[i];
        }
    }
    image.verdict = ImageVerdict::Accepted;
    return image;
}

EncodedImage EncodePgm(const IndexedBitmap& bitmap, int maxValue)
{
    EncodedImage encoded;
    if (bitmap.Empty()) {
        encoded.error = "an empty picture";
        return encoded;
    }
    const std::string header = "P5\n" + std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n" +
                               std::to_string(maxValue) + "\n";
    encoded.bytes.reserve(header.size() + bitmap.pixels.size());
    encoded.bytes.assign(header.begin(), header.end());
    encoded.bytes.insert(encoded.bytes.end(), bitmap.pixels.begin(), bitmap.pixels.end());
    return encoded;
}

}  // namespace orbelt
