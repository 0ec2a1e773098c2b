#include "platform/afxgdi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(Gdi, MemoryContextDrawsIntoSelectedBitmap) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 10, 8));
    CBitmap* old = dc.SelectObject(&bmp);
    ASSERT_NE(old, nullptr);
    dc.FillSolidRect(2, 2, 3, 3, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(5, 5), 0u);
    EXPECT_EQ(dc.GetPixel(10, 0), CLR_INVALID);  // outside the bitmap
    EXPECT_EQ(dc.SetPixel(9, 7, 0xFF00FF00), 0x0000FF00u);
    EXPECT_EQ(dc.GetPixel(9, 7), 0x0000FF00u);
    dc.SelectObject(old);
}

TEST(Gdi, BitBltClipsToBothSides) {
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    CBitmap sb, db;
    sb.CreateCompatibleBitmap(&src, 4, 4);
    db.CreateCompatibleBitmap(&dst, 6, 6);
    src.SelectObject(&sb);
    dst.SelectObject(&db);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixel(x, y, RGB(x, y, 9));
    // Negative destination, and a source rectangle reaching past the source.
    EXPECT_TRUE(dst.BitBlt(-1, 3, 6, 6, &src, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.GetPixel(0, 3), RGB(1, 0, 9));
    EXPECT_EQ(dst.GetPixel(2, 5), RGB(3, 2, 9));
    EXPECT_EQ(dst.GetPixel(3, 5), 0u);  // source column 4 does not exist
    EXPECT_EQ(dst.GetPixel(0, 2), 0u);
}

TEST(Gdi, OverlappingBlitInsideOneSurface) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap b;
    b.CreateCompatibleBitmap(&dc, 1, 5);
    dc.SelectObject(&b);
    for (int y = 0; y < 5; ++y) dc.SetPixel(0, y, y + 1);
    dc.BitBlt(0, 1, 1, 4, &dc, 0, 0, SRCCOPY);  // shift down by one
    for (int y = 1; y < 5; ++y) EXPECT_EQ(dc.GetPixel(0, y), COLORREF(y)) << y;
    dc.BitBlt(0, 0, 1, 4, &dc, 0, 1, SRCCOPY);  // and back up
    for (int y = 0; y < 4; ++y) EXPECT_EQ(dc.GetPixel(0, y), COLORREF(y + 1)) << y;
}

TEST(Gdi, DeletingASelectedBitmapWaitsForTheContext) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    {
        CBitmap b;
        b.CreateCompatibleBitmap(&dc, 3, 3);
        dc.SelectObject(&b);
    }  // the wrapper deletes its handle while it is still selected
    dc.SetPixel(2, 2, 7);
    EXPECT_EQ(dc.GetPixel(2, 2), 7u);
}

// Handing back a memory context's first bitmap, or wrapping a context for a
// message, lends a wrapper that goes with its handle: a thousand contexts
// leave none behind, and a handle asked twice gives the same wrapper.
TEST(Gdi, WrappersOfUnownedHandlesGoWithTheirHandles) {
    std::vector<std::weak_ptr<void>> lent;
    for (int n = 0; n < 1000; ++n) {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 2, 2));
        CBitmap* first = dc.SelectObject(&bmp);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(dc.SelectObject(first), &bmp);  // an owned handle keeps its owner
        EXPECT_EQ(dc.SelectObject(&bmp), first);
        EXPECT_EQ(dc.SelectObject(first), &bmp);
        HGDIOBJ handle = first->GetSafeHandle();
        lent.push_back(handle->lentWrapper);
        CDC* wrapped = CDC::FromHandle(dc.GetSafeHdc());
        EXPECT_EQ(CDC::FromHandle(dc.GetSafeHdc()), wrapped);
        EXPECT_EQ(wrapped->GetSafeHdc(), dc.GetSafeHdc());
        lent.push_back(dc.GetSafeHdc()->lentWrapper);
    }
    for (const std::weak_ptr<void>& w : lent) EXPECT_TRUE(w.expired());
}

TEST(Gdi, SurfaceContextDrawsAtItsOriginAndClips) {
    platform::Surface s(20, 20);
    HDC hdc = platform::CreateSurfaceDC(&s, {5, 5}, {5, 5, 10, 10});
    s.TakeDirty();
    FillSolidRect(hdc, {0, 0, 100, 100}, RGB(9, 9, 9));
    EXPECT_EQ(s.At(5, 5), RGB(9, 9, 9));
    EXPECT_EQ(s.At(9, 9), RGB(9, 9, 9));
    EXPECT_EQ(s.At(10, 10), 0u);
    EXPECT_EQ(s.At(4, 4), 0u);
    RECT d = s.TakeDirty();
    EXPECT_EQ(d.left, 5);
    EXPECT_EQ(d.right, 10);
    DeleteDC(hdc);
}
