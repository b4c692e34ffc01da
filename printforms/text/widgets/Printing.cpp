/*
 * Lays out a document and draws it sheet by sheet on a printer or preview. The body is cut into
 * pages, each becomes a QTextDocument broken to the text area, and a list of sheets then names the
 * document and page to draw. That list is complete before painting starts, because the choice of
 * bands needs the total count. Printer resolution and page layout are set before the painter
 * begins.
 */
#include "printforms/text/widgets/Printing.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>
#include <memory>
#include <vector>

#include "printforms/text/Pages.h"
#include "printforms/text/Units.h"
#include "printforms/text/widgets/QtStyled.h"

namespace {

qreal Px(int hmm) { return TwipsToPixels(HmmToTwips(hmm)); }

std::unique_ptr<QTextDocument> Laid(const StyledDoc& doc, qreal width, qreal height) {
  auto d = std::make_unique<QTextDocument>();
  FillDocument(*d, doc);
  // Qt's default document margin would narrow the text area.
  d->setDocumentMargin(0);
  d->setPageSize(QSizeF(width, height));
  return d;
}

// The part of the document from `top` down, clipped to the band at the painter's origin.
void DrawBand(QPainter& painter, QTextDocument& doc, const QPointF& at, qreal width, qreal height, qreal top) {
  painter.save();
  painter.translate(at);
  // The clip is set before the shift by top, so the band stays in place while the document moves
  // up behind it.
  painter.setClipRect(QRectF(0, 0, width, height));
  painter.translate(0, -top);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, top, width, height);
  context.palette.setColor(QPalette::Text, Qt::black);
  doc.documentLayout()->draw(&painter, context);
  painter.restore();
}

}  // namespace

int PrintSheets(QPrinter& printer, const PrintJob& job) {
  const PageLayout& l = job.layout;
  // At 96 dots to the inch a dot is 15 twips, the pixel that Px returns.
  printer.setResolution(96);
  printer.setFullPage(true);
  // The size is given upright, shorter side first, and the orientation turns it.
  printer.setPageLayout(QPageLayout(
      QPageSize(QSizeF(std::min(l.PaperWidth(), l.PaperHeight()) / 100.0, std::max(l.PaperWidth(), l.PaperHeight()) / 100.0),
                QPageSize::Millimeter),
      l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  const qreal paperW = Px(l.landscape ? std::max(l.PaperWidth(), l.PaperHeight()) : std::min(l.PaperWidth(), l.PaperHeight()));
  const qreal paperH = Px(l.landscape ? std::min(l.PaperWidth(), l.PaperHeight()) : std::max(l.PaperWidth(), l.PaperHeight()));
  const qreal left = Px(l.left), right = Px(l.right), top = Px(l.top), bottom = Px(l.bottom);
  // Margins wider than the paper still leave 10 pixels, so the page size stays positive.
  const qreal width = std::max<qreal>(paperW - left - right, 10), height = std::max<qreal>(paperH - top - bottom, 10);

  struct Sheet {
    QTextDocument* doc;
    int page;
  };
  // Owns the documents. The pointers in sheets stay valid as it grows, because only the
  // unique_ptrs move.
  std::vector<std::unique_ptr<QTextDocument>> pages;
  std::vector<Sheet> sheets;
  for (const auto& page : SplitPages(job.body)) {
    pages.push_back(Laid(page, width, height));
    // An empty page still takes one sheet.
    for (int k = 0; k < std::max(1, pages.back()->pageCount()); ++k) sheets.push_back({pages.back().get(), k});
  }
  const qreal headerH = Px(l.header), footerH = Px(l.footer);
  std::unique_ptr<QTextDocument> header, footer;
  // The height is far beyond the band, to keep the text on one page; DrawBand cuts it to the band.
  if (job.header) header = Laid(*job.header, width, 1e6);
  if (job.footer) footer = Laid(*job.footer, width, 1e6);

  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const int count = static_cast<int>(sheets.size());
  for (int i = 0; i < count; ++i) {
    // The painter's begin has already opened the first sheet.
    if (i > 0) printer.newPage();
    painter.fillRect(QRectF(0, 0, paperW, paperH), Qt::white);
    // Page k of a document starts k * height down: at height 900, page 2 starts at 1800.
    DrawBand(painter, *sheets[i].doc, QPointF(left, top), width, height, sheets[i].page * height);
    const SheetBands bands = BandsOfSheet(i, count, l);
    // The header band ends at the top margin, so it starts headerH above it; the footer band
    // starts at the bottom margin.
    if (bands.header && header) DrawBand(painter, *header, QPointF(left, top - headerH), width, headerH, 0);
    if (bands.footer && footer) DrawBand(painter, *footer, QPointF(left, paperH - bottom), width, footerH, 0);
    if (job.guides) {
      painter.save();
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.drawLine(QPointF(0, top), QPointF(paperW, top));
      painter.drawLine(QPointF(0, paperH - bottom), QPointF(paperW, paperH - bottom));
      painter.drawLine(QPointF(left, 0), QPointF(left, paperH));
      painter.drawLine(QPointF(paperW - right, 0), QPointF(paperW - right, paperH));
      painter.restore();
    }
  }
  painter.end();
  return count;
}
