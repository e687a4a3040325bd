#pragma once

#include <QRect>

#include <functional>
#include <vector>

// The visible parts of a stack of rectangles, each painted over the ones before it, found band
// by band without painting what is hidden. A sweep over the rows keeps, over the columns, a
// segment tree whose nodes hold the rectangles covering them whole (a max-heap of stacking
// positions each, emptied lazily) and the topmost rectangle anywhere below them; the spans of a
// band are read from the tree once, so the cost is O(n log^2 n) for n rectangles plus the spans
// reported, and every entry of the heaps is one of at most 2 log(columns) pieces of a rectangle.
class VisibleSpans {
public:
    struct Span {
        int x;
        int width;
        int layer; // the stacking position of the rectangle seen there
    };
    // Rows [top, top + height) show `spans`, left to right; adjacent spans of the same layer are
    // merged, and columns no rectangle covers are left out.
    using BandVisitor = std::function<void(int top, int height, const std::vector<Span>& spans)>;

    // `layers` in stacking order: a later one hides an earlier one where they overlap. Empty
    // rectangles are ignored.
    explicit VisibleSpans(std::vector<QRect> layers);

    // Reports the bands top to bottom; rows no rectangle covers are not reported.
    void forEachBand(const BandVisitor& visit);

private:
    template <class Visit>
    void cover(int node, int low, int high, int first, int last, Visit&& visit);
    void pieces(int layer, const std::function<void(int node)>& visit);
    int childBest(int node) const;
    void refresh(int node);
    void insert(int layer);
    void remove(int layer);
    void collect(int node, int low, int high, int above, std::vector<Span>& spans) const;

    std::vector<QRect> m_layers;
    std::vector<int> m_columns;   // the distinct left and right edges, ascending
    std::vector<int> m_top;       // per node: the topmost active layer covering it whole, or -1
    std::vector<int> m_best;      // per node: the topmost active layer in its subtree, or -1
    std::vector<int> m_heapStart; // per node: where its heap starts in m_heap
    std::vector<int> m_heapSize;
    std::vector<int> m_heap;
    std::vector<char> m_active;
};
