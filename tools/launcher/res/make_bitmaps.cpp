// Draws the script tools' bitmaps (program icons, About pictures, the
// launcher's button images, banner and logo) as 32-bit PNGs. Run once with
// the source folder of tools/ as its argument; the PNGs are committed.
//   QT_QPA_PLATFORM=offscreen build/bin/make_tool_bitmaps tools
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The folder every Save path is joined to; main sets it from argv[1] before the first Save, so
// Save must not run earlier.
QString g_root;

// Draws on a transparent, premultiplied w by h image, then converts it to straight ARGB before
// writing a PNG to g_root/where; a failed write is reported on stderr and returns false.
bool Save(const QString& where, int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The painter lives in its own block, so it has finished with the image before the image is
    // converted and saved.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
  }
  const QString path = g_root + "/" + where;
  if (!img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// Sets the size in pixels, not points, so text comes out the same size in the image whatever the
// screen's DPI.
QFont Sans(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// A rounded tile with a soft gradient, scaled to `s` (the art is drawn on 128).
void Tile(QPainter& p, const QColor& top, const QColor& bottom) {
  // Drawn in a 128-unit space; the gradient runs from y 8 to 120, the tile's top and bottom edges,
  // so each colour lands exactly on an edge.
  QLinearGradient g(0, 8, 0, 120);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(QPen(bottom.darker(140), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(8, 8, 112, 112), 20, 20);
}

// A sheet of paper with lines of text.
void Page(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.setBrush(Qt::white);
  QPainterPath path;
  // The cut corner is a quarter of the width: for the editor's 64-wide page at x 24 it runs from
  // (72, 18) to (88, 34).
  const qreal fold = r.width() * 0.25;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.bottomRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.drawPath(path);
  p.setPen(QPen(QColor(70, 110, 180), 2));
  // Lines start 6 below the fold and repeat every 9 while more than 6 above the bottom; on the
  // editor's page (top 18, height 90) that gives y 40, 49, … 94, seven lines.
  for (qreal y = r.top() + fold + 6; y < r.bottom() - 6; y += 9)
    p.drawLine(QPointF(r.left() + 8, y), QPointF(r.right() - 10, y));
}

// A quill pen from (x0, y0) (tip) to (x1, y1).
void Quill(QPainter& p, QPointF tip, QPointF end, qreal width, const QColor& vane) {
  // n is d turned a quarter turn and u is n resized to `width`; for tip (70, 100), end (112, 22)
  // and width 12, u is about (10.6, 5.7).
  const QPointF d = end - tip;
  const QPointF n(-d.y(), d.x());
  const qreal len = std::sqrt(n.x() * n.x() + n.y() * n.y());
  const QPointF u = n / len * width;
  QPainterPath feather;
  // The vane starts 15% along the shaft, bulges out by up to 1.2 u on one side to the end, and
  // comes back about half as far out on the other.
  feather.moveTo(tip + d * 0.15);
  feather.cubicTo(tip + d * 0.45 + u, tip + d * 0.8 + u * 1.2, end);
  feather.cubicTo(tip + d * 0.75 - u * 0.5, tip + d * 0.4 - u * 0.4, tip + d * 0.15);
  p.setPen(QPen(vane.darker(150), 1.5));
  p.setBrush(vane);
  p.drawPath(feather);
  // The shaft is drawn last so it lies over the vane.
  p.setPen(QPen(QColor(60, 40, 20), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(tip, end);
}

// A parcel with a band.
void Parcel(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(120, 80, 30), 2));
  p.setBrush(QColor(214, 170, 100));
  p.drawRect(r);
  p.setBrush(QColor(190, 140, 70));
  // The top quarter, filled darker, is drawn over the box.
  p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.25));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 40, 40));
  // The red band, 12% of the width, runs top to bottom at the centre, with no outline.
  p.drawRect(QRectF(r.center().x() - r.width() * 0.06, r.top(), r.width() * 0.12, r.height()));
}

// A scanner gun seen from the side, with a down arrow above it.
void ScannerWithArrow(QPainter& p) {
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.setBrush(QColor(60, 60, 70));
  QPainterPath gun;
  gun.moveTo(30, 70);
  gun.lineTo(96, 60);
  gun.lineTo(100, 82);
  gun.lineTo(64, 88);
  gun.lineTo(56, 112);
  gun.lineTo(40, 112);
  gun.lineTo(44, 88);
  gun.lineTo(30, 88);
  gun.closeSubpath();
  p.drawPath(gun);
  p.setPen(QPen(QColor(220, 40, 40), 3));
  p.drawLine(QPointF(100, 66), QPointF(118, 64));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 160, 60));
  // A stem from x 56 to 74, then a head from 44 to 86 whose point is at (65, 56).
  QPolygonF arrow({QPointF(56, 16), QPointF(74, 16), QPointF(74, 36), QPointF(86, 36), QPointF(65, 56),
                   QPointF(44, 36), QPointF(56, 36)});
  p.drawPolygon(arrow);
}

void InfoSign(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(20, 60, 140), 3));
  p.setBrush(QColor(60, 120, 210));
  p.drawEllipse(r);
  p.setPen(Qt::white);
  // Sans gives the pixel size (70% of the circle's height) and bold; only the family is then
  // changed to serif.
  QFont f = Sans(static_cast<int>(r.height() * 0.7), true);
  f.setFamily(QStringLiteral("Liberation Serif"));
  p.setFont(f);
  p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the argument check, because QFont and painting text need an application object.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tool_bitmaps TOOLS_SOURCE_FOLDER\n");
    return 2;
  }
  g_root = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  // The art is drawn on 128 units; scale 0.125, 0.25 and 0.375 fit it into 16, 32 and 48 pixels,
  // and restore stops the scale from leaking into later drawing.
  const auto scaled = [](QPainter& p, qreal s, const std::function<void(QPainter&)>& art) {
    p.save();
    p.scale(s, s);
    art(p);
    p.restore();
  };
  const auto packager_art = [](QPainter& p) {
    Tile(p, QColor(250, 236, 200), QColor(226, 196, 140));
    Parcel(p, QRectF(26, 44, 76, 60));
    Page(p, QRectF(52, 18, 40, 44));
  };
  const auto editor_art = [](QPainter& p) {
    Tile(p, QColor(220, 234, 252), QColor(160, 192, 236));
    Page(p, QRectF(24, 18, 64, 90));
    Quill(p, QPointF(70, 100), QPointF(112, 22), 12, QColor(250, 250, 250));
  };
  const auto downloader_art = [](QPainter& p) {
    Tile(p, QColor(222, 246, 222), QColor(160, 216, 160));
    ScannerWithArrow(p);
  };
  const auto about_art = [](QPainter& p) {
    Tile(p, QColor(236, 236, 244), QColor(196, 196, 214));
    InfoSign(p, QRectF(30, 30, 68, 68));
  };
  // Drawn unscaled at 88 by 59, so these coordinates are pixels.
  const auto logo_art = [](QPainter& p) {
    Quill(p, QPointF(10, 52), QPointF(60, 4), 10, QColor(70, 110, 190));
    p.setPen(QColor(40, 60, 110));
    p.setFont(Sans(22, true));
    p.drawText(QRectF(40, 24, 48, 32), Qt::AlignCenter, QStringLiteral("FQ"));
  };

  // Packager: icon 107, About picture 135.
  ok &= Save("packager/res/107.png", 32, 32, [&](QPainter& p) { scaled(p, 0.25, packager_art); });
  // &= lets every remaining picture still be written after one fails, while the exit status still
  // records the failure.
  ok &= Save("packager/res/135.png", 48, 48, [&](QPainter& p) { scaled(p, 0.375, packager_art); });
  // Downloader: icon 107, small icon 108, About picture 117.
  ok &= Save("downloader/res/107.png", 32, 32, [&](QPainter& p) { scaled(p, 0.25, downloader_art); });
  ok &= Save("downloader/res/108.png", 16, 16, [&](QPainter& p) { scaled(p, 0.125, downloader_art); });
  ok &= Save("downloader/res/117.png", 48, 48, [&](QPainter& p) { scaled(p, 0.375, downloader_art); });
  // Launcher: icon 107, the four button images, banner 136, logo 138, About picture 114.
  ok &= Save("launcher/res/107.png", 32, 32, [&](QPainter& p) { scaled(p, 0.25, editor_art); });
  // The 128-pixel button images use the art at its own size, with no scaling.
  ok &= Save("launcher/res/131.png", 128, 128, editor_art);
  ok &= Save("launcher/res/135.png", 128, 128, packager_art);
  ok &= Save("launcher/res/133.png", 128, 128, downloader_art);
  ok &= Save("launcher/res/132.png", 128, 128, about_art);
  ok &= Save("launcher/res/114.png", 48, 48, [&](QPainter& p) { scaled(p, 0.375, editor_art); });
  ok &= Save("launcher/res/138.png", 88, 59, logo_art);
  ok &= Save("launcher/res/136.png", 551, 41, [](QPainter& p) {
    // A band that fades out to both ends, the product name on it.
    QLinearGradient g(0, 0, 551, 0);
    // Alpha rises from 0 at x 0 to 220 at about x 110, holds until about x 441, and falls back to
    // 0 at x 551.
    g.setColorAt(0, QColor(40, 80, 160, 0));
    g.setColorAt(0.2, QColor(40, 80, 160, 220));
    g.setColorAt(0.8, QColor(40, 80, 160, 220));
    g.setColorAt(1, QColor(40, 80, 160, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The band covers rows 4 to 36, leaving the top four and bottom four rows clear.
    p.drawRoundedRect(QRectF(0, 4, 551, 33), 8, 8);
    p.setPen(Qt::white);
    p.setFont(Sans(24, true));
    // The name is centred on the whole 41-row image, not on the band alone.
    p.drawText(QRectF(0, 0, 551, 41), Qt::AlignCenter, QStringLiteral("Ferroquill Premium  -  Script Tools"));
  });
  // Status 1 if any Save failed, else 0.
  return ok ? 0 : 1;
}
