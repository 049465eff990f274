#include "app/folder_lock_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <QVector>

namespace {

// The sixteen colours the picture may use.
const QVector<QRgb>& VgaPalette() {
  static const QVector<QRgb> palette = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return palette;
}

QColor Vga(int index) { return QColor(VgaPalette()[index]); }

void DrawFolder(QPainter& p) {
  p.setPen(Vga(0));
  p.setBrush(Vga(3));  // the back of the folder and its tab, in shadow
  p.drawPolygon(QPolygon({{1, 6}, {10, 6}, {12, 9}, {26, 9}, {26, 26}, {1, 26}}));
  p.setBrush(Vga(11));  // the front flap
  p.drawPolygon(QPolygon({{1, 12}, {26, 12}, {26, 26}, {1, 26}}));
  p.setPen(Vga(15));
  p.drawLine(2, 13, 25, 13);
}

void DrawPadlock(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Vga(0), 4));
  p.drawArc(QRect(17, 12, 10, 12), 0, 180 * 16);
  p.setPen(QPen(Vga(7), 2));
  p.drawArc(QRect(17, 12, 10, 12), 0, 180 * 16);
  p.setPen(QPen(Vga(0), 1));
  p.drawLine(15, 18, 15, 18);
  p.setBrush(Vga(1));  // the body of the lock
  p.drawRect(14, 18, 16, 12);
  p.setPen(Vga(9));
  p.drawLine(15, 19, 28, 19);
  p.setPen(Vga(0));
  p.setBrush(Vga(0));  // the keyhole
  p.drawEllipse(QRect(20, 21, 4, 4));
  p.drawRect(21, 24, 2, 3);
}

}  // namespace

QImage FolderLockImage(int size) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawFolder(p);
    DrawPadlock(p);
  }
  if (size != 32) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return image;
}

QIcon FolderLockIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(FolderLockImage(32)));
  icon.addPixmap(QPixmap::fromImage(FolderLockImage(16)));
  return icon;
}
