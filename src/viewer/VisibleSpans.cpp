/*
 * Finds the visible parts of a stack of rectangles by sweeping down the rows. The sweep moves
 * through rectangle top and bottom edges in order, adding and removing rectangles from a segment
 * tree over the columns. After each edge row, the tree is read once to give that band's spans. The
 * heap storage is sized in the constructor from the same pieces that insert later pushes, so each
 * node's heap slice holds exactly the layers that can reach it. Example: for A=(0,0,10,10) under
 * B=(5,5,10,10), the bands are rows 0–5 showing A over [0,10); rows 5–10 showing A over [0,5) and
 * B over [5,15); and rows 10–15 showing B over [5,15).
 */
#include "viewer/VisibleSpans.h"

#include <algorithm>
#include <utility>

VisibleSpans::VisibleSpans(std::vector<QRect> layers)
    : m_layers(std::move(layers)), m_active(m_layers.size(), 0) {
    for (const QRect& layer : m_layers) {
        if (!layer.isEmpty()) {
            m_columns.push_back(layer.x());
            m_columns.push_back(layer.x() + layer.width());
        }
    }
    std::sort(m_columns.begin(), m_columns.end());
    m_columns.erase(std::unique(m_columns.begin(), m_columns.end()), m_columns.end());
    // Fewer than two edges leave no leaf intervals and so no tree. Otherwise, 4 nodes per leaf
    // covers every index that halving from root 1 can reach.
    const size_t nodes = m_columns.size() < 2 ? 0 : 4 * (m_columns.size() - 1) + 2;
    m_top.assign(nodes, -1);
    m_best.assign(nodes, -1);
    m_heapSize.assign(nodes, 0);
    m_heapStart.assign(nodes + 1, 0);
    // Sizes the heaps: count each node's pieces, then give each its slice of one array.
    for (int layer = 0; layer < int(m_layers.size()); ++layer) {
        // This uses the same pieces walk that insert uses, so each node's count is the most
        // entries its heap can ever hold, because each layer is inserted once.
        pieces(layer, [this](int node) { ++m_heapStart[node + 1]; });
    }
    // Prefix sums turn the counts into start offsets. Example: counts 2, 0, 3 give starts 0, 2, 2
    // and a total of 5.
    for (size_t node = 1; node <= nodes; ++node) {
        m_heapStart[node] += m_heapStart[node - 1];
    }
    m_heap.resize(nodes == 0 ? 0 : size_t(m_heapStart[nodes]));
}

template <class Visit>
void VisibleSpans::cover(int node, int low, int high, int first, int last, Visit&& visit) {
    // The half-open node interval [low, high) and the leaf range [first, last) do not meet.
    if (last <= low || high <= first) {
        return;
    }
    if (first <= low && high <= last) {
        visit(node);
        return;
    }
    const int middle = (low + high) / 2;
    cover(2 * node, low, middle, first, last, visit);
    cover(2 * node + 1, middle, high, first, last, visit);
}

// The tree's leaves are the intervals between consecutive column edges; a layer covers the
// leaves between its left and right edge, and its pieces are the nodes that cover them whole.
void VisibleSpans::pieces(int layer, const std::function<void(int node)>& visit) {
    const QRect& rect = m_layers[size_t(layer)];
    if (rect.isEmpty()) {
        return;
    }
    const auto first = std::lower_bound(m_columns.begin(), m_columns.end(), rect.x());
    const auto last = std::lower_bound(first, m_columns.end(), rect.x() + rect.width());
    cover(1, 0, int(m_columns.size()) - 1, int(first - m_columns.begin()),
          int(last - m_columns.begin()), visit);
}

int VisibleSpans::childBest(int node) const {
    const size_t left = size_t(node) * 2;
    // Leaves fall past the end of m_best and report -1, so nothing lies below them.
    return left + 1 < m_best.size() ? std::max(m_best[left], m_best[left + 1]) : -1;
}

// Recomputes the topmost layer below `node` and its ancestors, up to the first that keeps it.
void VisibleSpans::refresh(int node) {
    for (; node >= 1; node /= 2) {
        const int best = std::max(m_top[size_t(node)], childBest(node));
        // An unchanged best cannot change any ancestor, so the walk stops there.
        if (best == m_best[size_t(node)]) {
            return;
        }
        m_best[size_t(node)] = best;
    }
}

void VisibleSpans::insert(int layer) {
    m_active[size_t(layer)] = 1;
    pieces(layer, [this, layer](int node) {
        int* heap = m_heap.data() + m_heapStart[size_t(node)];
        int& size = m_heapSize[size_t(node)];
        heap[size++] = layer;
        // Layer indices are stacking positions, so the max-heap keeps the topmost covering layer
        // at heap[0].
        std::push_heap(heap, heap + size);
        m_top[size_t(node)] = heap[0];
        refresh(node);
    });
}

// The layer stays in the heaps it does not top until it reaches their top.
void VisibleSpans::remove(int layer) {
    m_active[size_t(layer)] = 0;
    pieces(layer, [this, layer](int node) {
        if (m_top[size_t(node)] != layer) {
            return;
        }
        int* heap = m_heap.data() + m_heapStart[size_t(node)];
        int& size = m_heapSize[size_t(node)];
        // Inactive layers left earlier are popped only now that they sit on top. This keeps
        // heap[0] active whenever the heap is not empty.
        while (size > 0 && !m_active[size_t(heap[0])]) {
            std::pop_heap(heap, heap + size);
            --size;
        }
        m_top[size_t(node)] = size > 0 ? heap[0] : -1;
        refresh(node);
    });
}

// A node whose subtree holds nothing above what covers it whole shows one layer over its whole
// interval; others are split.
void VisibleSpans::collect(int node, int low, int high, int above, std::vector<Span>& spans) const {
    const int shown = std::max(above, m_top[size_t(node)]);
    // Nothing in either subtree is above `shown`, so the whole interval is one span, or none when
    // shown is -1.
    if (childBest(node) <= shown) {
        if (shown < 0) {
            return;
        }
        const int x = m_columns[size_t(low)];
        const int width = m_columns[size_t(high)] - x;
        // Recursion visits leaves left to right, so only the last span can touch the new one.
        if (!spans.empty() && spans.back().layer == shown &&
            spans.back().x + spans.back().width == x) {
            spans.back().width += width;
        } else {
            spans.push_back({x, width, shown});
        }
        return;
    }
    const int middle = (low + high) / 2;
    collect(2 * node, low, middle, shown, spans);
    collect(2 * node + 1, middle, high, shown, spans);
}

void VisibleSpans::forEachBand(const BandVisitor& visit) {
    std::vector<int> byTop;
    for (int layer = 0; layer < int(m_layers.size()); ++layer) {
        if (!m_layers[size_t(layer)].isEmpty()) {
            byTop.push_back(layer);
        }
    }
    std::vector<int> byBottom = byTop;
    const auto top = [this](int layer) { return m_layers[size_t(layer)].y(); };
    const auto bottom = [this](int layer) {
        return m_layers[size_t(layer)].y() + m_layers[size_t(layer)].height();
    };
    std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) { return top(a) < top(b); });
    std::stable_sort(byBottom.begin(), byBottom.end(),
                     [&](int a, int b) { return bottom(a) < bottom(b); });
    std::vector<Span> spans;
    size_t nextTop = 0;
    size_t nextBottom = 0;
    // Every layer ends after it starts, so the last edge is a bottom.
    while (nextBottom < byBottom.size()) {
        const int y = nextTop < byTop.size()
                          ? std::min(top(byTop[nextTop]), bottom(byBottom[nextBottom]))
                          : bottom(byBottom[nextBottom]);
        // Bottoms go before tops at the same row because rows are half-open. A layer ending at y
        // and one starting at y share no row.
        for (; nextBottom < byBottom.size() && bottom(byBottom[nextBottom]) == y; ++nextBottom) {
            remove(byBottom[nextBottom]);
        }
        for (; nextTop < byTop.size() && top(byTop[nextTop]) == y; ++nextTop) {
            insert(byTop[nextTop]);
        }
        // Nothing is left after the last bottom, and a tree with no active layer (m_best[1] < 0)
        // means an uncovered row, so no band is reported.
        if (nextBottom == byBottom.size() || m_best[1] < 0) {
            continue;
        }
        // Every edge at y has been consumed, so `next` is greater than y and the band height is
        // positive.
        const int next = nextTop < byTop.size()
                             ? std::min(top(byTop[nextTop]), bottom(byBottom[nextBottom]))
                             : bottom(byBottom[nextBottom]);
        spans.clear();
        collect(1, 0, int(m_columns.size()) - 1, -1, spans);
        visit(y, next - y, spans);
    }
}
