#pragma once

#include <QImage>
#include <QList>
#include <QSize>

// A list of images of one size, as the skin's image lists hold them. UI thread only.
class TCvImageList {
  public:
    explicit TCvImageList(QSize imageSize = {}) : size_(imageSize) {}

    QSize ImageSize() const { return size_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // A copy of the image, or a null image for a bad index.
    QImage Image(int index) const;
    // The image with its top-left pixel's colour made transparent, for drawing over others.
    QImage MaskedImage(int index) const;
    // Inserts the picture at the position (clamped to the list), cut into as many images of
    // the list's width as it holds. A list without an image size takes the picture's.
    // Returns the number of images inserted.
    int Insert(int position, const QImage& picture);
    // Changes the image size while the list is empty; ignored afterwards.
    void SetImageSize(QSize size);
    int Add(const QImage& picture) { return Insert(Count(), picture); }

  private:
    QSize size_;
    QList<QImage> images_;
};
