#pragma once

#include "viewer/internal/BlockLayout.h"

#include <QRect>

#include <algorithm>
#include <climits>

// The bounding box of the rectangles a block paints besides its own area.
class PaintedExtent {
public:
    void add(int x, int y, int width, int height) {
        m_left = std::min(m_left, x);
        m_top = std::min(m_top, y);
        m_right = std::max(m_right, x + width);
        m_bottom = std::max(m_bottom, y + height);
    }
    // The block's own area at (x, y) joined with the rectangles added.
    QRect around(int x, int y, const BlockLayout::Header& header) const {
        const QRect own(x, y, header.width, header.height);
        if (m_right == INT_MIN) {
            return own;
        }
        return own | QRect(m_left, m_top, m_right - m_left, m_bottom - m_top);
    }

private:
    int m_left = INT_MAX;
    int m_top = INT_MAX;
    int m_right = INT_MIN;
    int m_bottom = INT_MIN;
};
