#include "ui/log/copy.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The characters read between two looks at the clock.
constexpr qsizetype kPiece = qsizetype{1} << 16;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Maps the memory of out up to at least `upTo` bytes now, a few megabytes at a time ahead of
// where it is written, rather than a page fault at a time as it is written (which costs
// several times as much on a virtual machine). mapped: how far it is mapped so far.
void Populate(QByteArray& out, qsizetype upTo, qsizetype& mapped) {
  constexpr qsizetype kAhead = qsizetype{4} << 20;
  if (upTo <= mapped) return;
  const qsizetype to = std::min(out.capacity(), std::max(upTo, mapped + kAhead));
  constexpr std::uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<std::uintptr_t>(out.data() + mapped) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(out.data() + to);
  if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
  mapped = to;
}

// Appends text to out as plain UTF-8: what QTextDocument::toPlainText() writes as line breaks
// (the paragraph and line separators, and the marks of frames) as '\n', a no-break space as a
// space. utf8 keeps a surrogate pair split between two calls.
void AppendPlain(QByteArray& out, QStringView text, QStringEncoder& utf8) {
  const QChar* const s = text.data();
  const qsizetype n = text.size();
  qsizetype size = out.size();
  // Room for one byte per character: all the log's own lines need. Other characters make room
  // as they come, so that the room left is never less than the characters left.
  if (out.capacity() < size + n) out.reserve(std::max(out.capacity() / 4 * 5, size + n));
  out.resize(size + n);
  char* o = out.data() + size;
  const auto room = [&](qsizetype bytes) {
    size = o - out.data();
    if (out.size() - size >= bytes) return;
    out.resize(std::max(out.size() / 4 * 5, size + bytes));
    o = out.data() + size;
  };
  qsizetype i = 0;
  while (i < n) {
#ifdef __SSE2__
    // Sixteen characters at a time while they are ASCII or line separators (the log's lines).
    while (n - i >= 16) {
      const __m128i separator = _mm_set1_epi16(static_cast<short>(QChar::LineSeparator));
      const __m128i lineBreak = _mm_set1_epi16('\n');
      const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
      __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      const __m128i lowBreaks = _mm_cmpeq_epi16(low, separator);
      const __m128i highBreaks = _mm_cmpeq_epi16(high, separator);
      low = _mm_or_si128(_mm_andnot_si128(lowBreaks, low), _mm_and_si128(lowBreaks, lineBreak));
      high = _mm_or_si128(_mm_andnot_si128(highBreaks, high), _mm_and_si128(highBreaks, lineBreak));
      const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), notAscii);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(low, high));
      o += 16;
      i += 16;
    }
    if (i == n) break;
#endif
    const char16_t u = s[i].unicode();
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
      ++i;
      continue;
    }
    switch (u) {
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
      case 0xFDD0:  // the start and end of a frame
      case 0xFDD1:
        *o++ = '\n';
        ++i;
        continue;
      case QChar::Nbsp:
        *o++ = ' ';
        ++i;
        continue;
      default:
        break;
    }
    const qsizetype units =
        QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode()) ? 2
                                                                                             : 1;
    room(n - i + 4);
    o = utf8.appendToBuffer(o, QStringView(s + i, units));
    i += units;
  }
  out.truncate(o - out.data());
}

// A range left to read from this many characters on is read on two threads when something
// waits for it (a million lines are about 45 million characters).
constexpr int kTwoThreadsFrom = 1 << 22;

// Reads the plain text of the document from `from` towards `to` into out as UTF-8, until `to`
// or until budget has passed (at least one piece); returns where it stopped. It reads the
// document and writes only out, mapped and utf8: two ranges of a document that does not change
// may be read on two threads at once.
int ReadPlain(const QTextDocument& document, int from, int to, QByteArray& out, qsizetype& mapped,
              QStringEncoder& utf8, std::chrono::nanoseconds budget) {
  QElapsedTimer clock;
  clock.start();
  qsizetype sinceClock = 0;
  // Block after block, each block's position from the one before: finding a block, or its
  // position, walks the document's trees, and on a long log that costs more than the reading.
  QTextBlock block = document.findBlock(from);
  int position = block.position();
  int next = from;
  while (next < to) {
    const int length = block.length();
    const int separator = position + length - 1;
    const int upTo = std::min(to, separator);
    Populate(out, out.size() + (upTo - next) + 1, mapped);
    // The block's text a fragment at a time: each lives only until the next one takes its
    // memory, so nothing new is allocated but the output, whose pages are mapped ahead (see
    // Populate: a third less time for a million lines here).
    int at = position;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd() && at < upTo; ++it) {
      const QTextFragment fragment = it.fragment();
      const int size = fragment.length();
      if (at + size > next) {
        const QString text = fragment.text();
        const int first = std::max(0, next - at);
        AppendPlain(out, QStringView(text).mid(first, std::min(size, upTo - at) - first), utf8);
      }
      at += size;
    }
    if (to > separator) AppendPlain(out, u"\n", utf8);
    sinceClock += upTo - next + 1;
    next = to > separator ? separator + 1 : to;
    block = block.next();
    position += length;
    if (sinceClock >= kPiece) {
      sinceClock = 0;
      if (std::chrono::nanoseconds(clock.nsecsElapsed()) >= budget) break;
    }
  }
  return next;
}

}  // namespace

TCopyText::TCopyText(std::shared_ptr<QTextDocument> document, int start, int end,
                     unsigned long changes)
    : document_(std::move(document)),
      source_(document_.get()),
      start_(start),
      end_(end),
      changes_(changes),
      next_(start),
      readTo_(end) {
  // A change that reaches the document some other way before the range is read moves the
  // range with it (the range's new text then stands in for the old).
  following_ = QObject::connect(document_.get(), &QTextDocument::contentsChange,
                                [this](int position, int removed, int added) {
                                  follow(position, removed, added);
                                });
  if (next_ >= readTo_) endReading(false);
}

TCopyText::~TCopyText() {
  QObject::disconnect(following_);
}

bool TCopyText::copies(const QTextDocument& document, int start, int end,
                       unsigned long changes) const {
  return &document == source_ && start == start_ && end == end_ && changes == changes_;
}

void TCopyText::follow(int position, int removed, int added) {
  if (isRead() || position >= readTo_) return;
  if (position + removed <= next_) {
    next_ += added - removed;
    readTo_ += added - removed;
  } else {
    readTo_ = std::max(next_, readTo_ + added - removed);
  }
}

bool TCopyText::read(std::chrono::nanoseconds budget) {
  if (isRead()) return true;
  try {
    if (out_.isNull()) out_.reserve(readTo_ - next_);
    if (budget == std::chrono::nanoseconds::max() && readTo_ - next_ >= kTwoThreadsFrom)
      readInTwo();
    else
      next_ = ReadPlain(*document_, next_, readTo_, out_, mapped_, utf8_, budget);
  } catch (const std::bad_alloc&) {
    endReading(true);
    return true;
  }
  if (next_ >= readTo_) endReading(false);
  return isRead();
}

void TCopyText::readInTwo() {
  // Something waits for the document (an edit): the second half of what is left, from the start
  // of a block, is read on a thread of its own meanwhile (the document does not change until
  // both halves are read), into a text of its own that joins the first when the copy is pasted.
  // Without a thread, all of it is read here.
  const QTextDocument& document = *document_;
  const int to = readTo_;
  const int half = document.findBlock(next_ + (to - next_) / 2).position();
  std::optional<std::thread> reader;
  bool tailFailed = false;
  if (half > next_) {
    try {
      tail_.reserve(to - half);
      reader.emplace([this, &document, half, to, &tailFailed] {
        try {
          qsizetype mapped = 0;
          QStringEncoder utf8(QStringEncoder::Utf8);
          ReadPlain(document, half, to, tail_, mapped, utf8, std::chrono::nanoseconds::max());
        } catch (const std::bad_alloc&) {
          tailFailed = true;
        }
      });
    } catch (const std::exception&) {  // no thread (std::system_error), or no memory for it
      tail_ = QByteArray();
    }
  }
  bool failed = false;
  try {
    next_ = ReadPlain(document, next_, reader ? half : to, out_, mapped_, utf8_,
                      std::chrono::nanoseconds::max());
  } catch (const std::bad_alloc&) {
    failed = true;  // thrown once the thread is joined
  }
  if (reader) {
    reader->join();
    next_ = to;
  }
  if (failed || tailFailed) throw std::bad_alloc();
}

void TCopyText::endReading(bool failed) {
  QObject::disconnect(following_);
  document_.reset();
  if (failed) {
    out_ = QByteArray();
    tail_ = QByteArray();
  }
  // A text read in two halves is joined when it is first asked for (bytes()).
  if (tail_.isNull()) out_.squeeze();
}

QByteArray TCopyText::bytes() {
  while (!read(std::chrono::nanoseconds::max())) {
  }
  if (!tail_.isNull()) {
    try {
      out_.append(tail_);
      out_.squeeze();
    } catch (const std::bad_alloc&) {
      out_ = QByteArray();
    }
    tail_ = QByteArray();
  }
  return out_;
}

TLogCopy::TLogCopy(std::shared_ptr<TCopyText> text) : text_(std::move(text)) {}

QStringList TLogCopy::formats() const {
  return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

bool TLogCopy::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

QVariant TLogCopy::retrieveData(const QString& mimeType, QMetaType) const {
  if (!hasFormat(mimeType)) return {};
  return text_->bytes();
}

QByteArray PlainUtf8(const QTextDocument& document, int start, int end) {
  start = std::clamp(start, 0, document.characterCount() - 1);
  end = std::clamp(end, start, document.characterCount() - 1);
  // Not held: the text is read before this returns.
  TCopyText text(std::shared_ptr<QTextDocument>(const_cast<QTextDocument*>(&document),
                                                [](QTextDocument*) {}),
                 start, end, 0);
  return text.bytes();
}
