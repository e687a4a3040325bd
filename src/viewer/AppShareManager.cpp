/*
 * Keeps the shared screen as an optional QImage and a 768-byte palette in planes: blue in bytes
 * 0–255, green in 256–511, red in 512–767. Whole frames go through ImageFormat::prepareImage() and
 * then decodeImage(). Update rectangles fetch their blocks from the archive's media data and
 * decode into the image at their position. Each change widens m_changed, which the display reads
 * and clears through takeChangedRect(). The palette is allocated on first need and filled with the
 * default when applyPalette() finds none.
 */
#include "viewer/AppShareManager.h"

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "viewer/ImageFormat.h"
#include "viewer/UpdateRectangle.h"

#include "images/appshare_default_screen.xpm"

#include <QList>
#include <QtDebug>

#include <cstring>

namespace {

constexpr int kPlane = 256;
constexpr int kGreenPlane = kPlane;
constexpr int kRedPlane = 2 * kPlane;

void reportFailedCheck(const char* check) {
    qDebug("WARNING: AppShareManager: check failed: %s", check);
}

} // namespace

AppShareManager::AppShareManager() = default;

void AppShareManager::reset() {
    // The image is built anew from the built-in picture, and all of it is marked changed.
    m_image.emplace(appshare_default_screen_xpm);
    markAllChanged();
}

void AppShareManager::buildPalette(int paletteType) {
    // Only type 0 is known; any other type leaves the palette untouched.
    if (paletteType != 0) {
        reportFailedCheck("paletteType == 0");
        return;
    }
    ensurePalette();
    fillDefaultPalette();
}

void AppShareManager::applyPalette() {
    if (!m_palette) {
        buildPalette(0);
    }
    if (!m_image) {
        reportFailedCheck("m_image");
        return;
    }
    // Only images with exactly 256 colour-table entries are recoloured; others keep their colours
    // and are not marked changed.
    if (m_image->colorCount() != kPlane) {
        return;
    }
    QList<QRgb> colours(kPlane);
    for (int n = 0; n < kPlane; ++n) {
        // Entry n takes its red, green and blue from index n of each plane.
        colours[n] = qRgb(m_palette[kRedPlane + n], m_palette[kGreenPlane + n], m_palette[n]);
    }
    m_image->setColorTable(colours);
    markAllChanged();
}

void AppShareManager::setPalette(const uchar* palette, unsigned length) {
    // Bytes past 768 are ignored, and a null or short palette leaves the stored one unchanged.
    if (palette == nullptr || length < kPaletteSize) {
        reportFailedCheck("length >= 768");
        return;
    }
    ensurePalette();
    std::memcpy(m_palette.get(), palette, kPaletteSize);
    // With no image, the palette is only stored, ready for the next paletted frame.
    if (m_image) {
        applyPalette();
    }
}

void AppShareManager::setImage(int size, int encoding, const uchar* data) {
    if (!m_image) {
        m_image.emplace();
    }
    const ImageFormat::Preparation preparation =
        ImageFormat::prepareImage(data, size, encoding, *m_image);
    if (preparation == ImageFormat::Preparation::Rejected) {
        return;
    }
    // A newly created image gets the palette and is wholly marked. The decode that follows marks
    // it again only when it succeeds.
    if (preparation == ImageFormat::Preparation::Created) {
        if (ImageFormat::isPalettedEncoding(encoding)) {
            applyPalette();
        }
        markAllChanged();
    }
    if (ImageFormat::decodeImage(data, size, encoding, &*m_image, 0, 0)) {
        markAllChanged();
    }
}

void AppShareManager::updateRects(uchar count, const uchar* records, unsigned length,
                                  Archive* archive) {
    // Dividing length counts whole records without overflowing a product: 40 bytes of 16-byte
    // records hold 2, so a count of 3 is refused.
    if (count > 0 && (records == nullptr || length / UpdateRectangle::kSize < count)) {
        reportFailedCheck("count * 16 <= length");
        return;
    }
    // With no image or no archive, the records are ignored without a warning.
    if (!m_image || archive == nullptr) {
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        updateRect(records + i * UpdateRectangle::kSize, archive);
    }
}

QRect AppShareManager::takeChangedRect() {
    const QRect changed = m_changed;
    m_changed = QRect();
    return changed;
}

void AppShareManager::ensurePalette() {
    if (!m_palette) {
        m_palette = std::make_unique<uchar[]>(kPaletteSize);
    }
}

void AppShareManager::fillDefaultPalette() {
    for (int n = 0; n < kPlane; ++n) {
        const QRgb colour = ImageFormat::defaultPaletteColor(n);
        m_palette[n] = static_cast<uchar>(qBlue(colour));
        m_palette[kGreenPlane + n] = static_cast<uchar>(qGreen(colour));
        m_palette[kRedPlane + n] = static_cast<uchar>(qRed(colour));
    }
}

void AppShareManager::markAllChanged() {
    if (m_image) {
        m_changed = m_image->rect();
    }
}

// The block is decoded only when the archive delivered all of it.
void AppShareManager::updateRect(const uchar* record, Archive* archive) {
    const UpdateRectangle rectangle = UpdateRectangle::read(record);
    const unsigned offset = rectangle.blockOffset;
    const unsigned size = rectangle.blockSize;
    DataBuffer block;
    archive->getMediaData(offset, size, block);
    // A block that has not wholly arrived comes back with another size and is skipped, leaving
    // that part of the image as it was.
    if (block.size() != size) {
        qDebug("WARNING: AppShareManager: update block at %u (%u bytes) is not available", offset,
               size);
        return;
    }
    const int blockSize = static_cast<int>(size);
    QRect bounds;
    if (!ImageFormat::decodeImage(block.data(), blockSize, rectangle.encoding, &*m_image,
                                  rectangle.x, rectangle.y, &bounds)) {
        return;
    }
    // Null bounds mean the decoder reported no area, so the whole image counts as changed;
    // otherwise the bounds are clipped to the image.
    m_changed |= bounds.isNull() ? m_image->rect() : bounds & m_image->rect();
}
