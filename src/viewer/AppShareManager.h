#pragma once

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

class Archive;

// The shared screen of one application-sharing content: the screen image, built from whole
// frames and update rectangles, and the 768-byte palette (blue, green and red planes of 256
// bytes) that colours paletted frames. Starts, after reset, from the built-in default screen.
class AppShareManager {
public:
    static constexpr unsigned kPaletteSize = 768;

    AppShareManager();

    AppShareManager(const AppShareManager&) = delete;
    AppShareManager& operator=(const AppShareManager&) = delete;

    // Replaces the image by the default screen picture; the palette stays.
    void reset();
    // Fills the palette with the default palette (type 0) without recolouring the image.
    void buildPalette(int paletteType);
    // Sets the colours of an 8-bit image with a 256-entry colour table from the palette.
    void applyPalette();
    // Copies the first 768 of `length` bytes into the palette and applies it.
    void setPalette(const uchar* palette, unsigned length);
    // A whole frame: the block of `size` bytes in `encoding`. A frame whose block is rejected
    // changes nothing; a GIF, PNG or JPEG frame, or one in an unknown encoding, replaces the
    // screen by its picture, or by an empty image when it does not decode.
    void setImage(int size, int encoding, const uchar* data);
    // Paints `count` update rectangles (UpdateRectangle records) in `length` bytes, each naming
    // its block in the archive's media data.
    void updateRects(uchar count, const uchar* records, unsigned length, Archive* archive);

    // Null until the first reset.
    QImage* image() { return m_image ? &*m_image : nullptr; }
    const QImage* image() const { return m_image ? &*m_image : nullptr; }
    // The part of the image changed since the last call (all of it after a new image or
    // palette), and forgets it.
    QRect takeChangedRect();

private:
    void ensurePalette();
    void fillDefaultPalette();
    void markAllChanged();
    void updateRect(const uchar* record, Archive* archive);

    std::optional<QImage> m_image; // none until the first reset
    std::unique_ptr<uchar[]> m_palette;
    QRect m_changed;
};
