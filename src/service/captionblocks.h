#pragma once
// A caption as API v2 takes it: text blocks, one a paragraph, with ranges
// of inline formatting. Captions are what users typed for the version 1
// interface, which took HTML, so their markup is carried over instead of
// showing on the blog as literal tags.
#include <QJsonArray>
#include <QString>

namespace ruvia {

// The longest text block the service takes, in code points.
inline constexpr qsizetype kTextBlockLimit = 4096;

// Whether the caption holds markup: a tag, a comment or an entity the
// decoder knows. Anything else is plain text and stays as it is.
bool CaptionIsHtml(const QString& caption);

// Named entities of everyday HTML and numeric ones decoded; anything that
// is no entity we know (a lone "&", "&foo;") stays as written.
QString DecodeHtmlEntities(const QString& text);

// The text blocks of a caption, in order, none empty.
// - Plain text: one block a line, as typed.
// - HTML: paragraphs (p, div, headings, list items, ...), <br> and the lines
//   of the box end blocks; runs of blanks are one space; b/strong, i/em,
//   s/strike/del, small and a href become "bold", "italic",
//   "strikethrough", "small" and "link" (with its "url") ranges; other tags
//   leave their text, script and style nothing.
// Ranges count Unicode code points, start inclusive and end exclusive, as
// the service counts them; ranges of one kind never overlap. A block longer
// than blockLimit code points is split, its ranges with it.
QJsonArray CaptionTextBlocks(const QString& caption, qsizetype blockLimit = kTextBlockLimit);

} // namespace ruvia
