// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryFiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

namespace orbelt::test {
namespace {

int Channels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// One row of samples packed at the bit depth, most significant bits first,
// 16-bit samples big-endian.
std::vector<std::uint8_t> PackRow(const std::uint8_t* samples, std::size_t count, int bitDepth)
{
    std::vector<std::uint8_t> row;
    if (bitDepth == 16) {
        for (std::size_t i = 0; i < count; ++i) {
            row.push_back(samples[i]);
            row.push_back(samples[i]);
        }
        return row;
    }
    row.assign((count * static_cast<std::size_t>(bitDepth) + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = i * static_cast<std::size_t>(bitDepth);
        row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - bitDepth - bit % 8));
    }
    return row;
}

bool WritePng(png_structp png, png_infop info, const PngSpec& spec, std::vector<std::vector<std::uint8_t>>& rows,
              std::vector<png_color>& palette, std::vector<png_bytep>& pointers)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // past libpng's default of a million
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (const BgrColor& colour : spec.palette)
            palette.push_back(png_color{colour.red, colour.green, colour.blue});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!spec.alpha.empty())
            png_set_tRNS(png, info, spec.alpha.data(), static_cast<int>(spec.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> MakePng(const PngSpec& spec)
{
    const std::size_t perRow = static_cast<std::size_t>(spec.width) *
                               static_cast<std::size_t>(Channels(spec.colourType));
    std::vector<std::vector<std::uint8_t>> rows;
    for (int row = 0; row < spec.height; ++row)
        rows.push_back(PackRow(spec.samples.data() + perRow * static_cast<std::size_t>(row), perRow, spec.bitDepth));

    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, stream);
    std::vector<png_color> palette;
    std::vector<png_bytep> pointers;
    const bool written = WritePng(png, info, spec, rows, palette, pointers);
    png_destroy_write_struct(&png, &info);
    std::fclose(stream);
    std::vector<std::uint8_t> bytes;
    if (written)
        bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> MakeTiff(const TiffSpec& spec)
{
    TIFFSetWarningHandler(nullptr);  // libtiff advises on codecs the tests pick on purpose
    const int fd = memfd_create("tiff", 0);
    if (fd < 0)
        return {};
    // libtiff closes the descriptor it is given; the file is read from the other.
    TIFF* tiff = TIFFFdOpen(dup(fd), "memory.tif", "w");
    const auto writePage = [&](std::uint8_t offset) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.samplesPerPixel);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (spec.samplesPerPixel == 2 || spec.samplesPerPixel == 4) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (spec.photometric == PHOTOMETRIC_PALETTE) {
            std::vector<std::uint16_t> red(256), green(256), blue(256);
            const int scale = spec.eightBitColourMap ? 1 : 257;
            for (std::size_t i = 0; i < spec.palette.size() && i < 256; ++i) {
                red[i] = static_cast<std::uint16_t>(spec.palette[i].red * scale);
                green[i] = static_cast<std::uint16_t>(spec.palette[i].green * scale);
                blue[i] = static_cast<std::uint16_t>(spec.palette[i].blue * scale);
            }
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        const std::size_t perRow = static_cast<std::size_t>(spec.width) *
                                   static_cast<std::size_t>(spec.samplesPerPixel);
        const auto row = [&](int r) {
            std::vector<std::uint8_t> samples(spec.samples.begin() + static_cast<std::ptrdiff_t>(perRow * r),
                                              spec.samples.begin() + static_cast<std::ptrdiff_t>(perRow * (r + 1)));
            for (std::uint8_t& sample : samples)
                sample = static_cast<std::uint8_t>(sample + offset);
            return PackRow(samples.data(), samples.size(), spec.bitsPerSample);
        };
        if (spec.tileSide > 0) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, spec.tileSide);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, spec.tileSide);
            const std::size_t sampleBytes = static_cast<std::size_t>(spec.bitsPerSample / 8 * spec.samplesPerPixel);
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(spec.tileSide * spec.tileSide) * sampleBytes);
            for (int top = 0; top < spec.height; top += spec.tileSide)
                for (int left = 0; left < spec.width; left += spec.tileSide) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int r = 0; r < spec.tileSide && top + r < spec.height; ++r) {
                        const std::vector<std::uint8_t> packed = row(top + r);
                        for (int c = 0; c < spec.tileSide && left + c < spec.width; ++c)
                            for (std::size_t b = 0; b < sampleBytes; ++b)
                                tile[(static_cast<std::size_t>(r * spec.tileSide + c)) * sampleBytes + b] =
                                    packed[static_cast<std::size_t>(left + c) * sampleBytes + b];
                    }
                    TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                  0, 0);
                }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
            for (int r = 0; r < spec.height; ++r) {
                std::vector<std::uint8_t> packed = row(r);
                TIFFWriteScanline(tiff, packed.data(), static_cast<std::uint32_t>(r), 0);
            }
        }
        TIFFWriteDirectory(tiff);
    };
    writePage(0);
    if (spec.secondPage)
        writePage(1);
    TIFFClose(tiff);
    std::vector<std::uint8_t> bytes;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        if (pread(fd, bytes.data(), bytes.size(), 0) != size)
            bytes.clear();
    }
    close(fd);
    return bytes;
}

}  // namespace orbelt::test
