#include "ui/log_copy.h"

#include "ui/background_tasks.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The characters read into one piece before it goes to be turned into UTF-8.
constexpr qsizetype kPiece = qsizetype{1} << 18;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Maps the memory of bytes now, in one call, rather than a page fault at a time as it is
// written (which costs several times as much on a virtual machine).
void Populate(QByteArray& bytes) {
  const auto from = reinterpret_cast<std::uintptr_t>(bytes.data()) & ~std::uintptr_t{4095};
  const auto to = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.capacity());
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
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
    // Eight characters at a time while they are ASCII.
    if (n - i >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
        o += 8;
        i += 8;
        continue;
      }
    }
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

}  // namespace

// Text read from one block: its characters from `from` on, `length` of them, and whether the
// block's end (a line break) follows.
struct TCopyText::TSegment {
  QString text;
  qsizetype from;
  qsizetype length;
  bool lineBreakAfter;
};

// The UTF-8 being made, shared with the background thread.
struct TCopyText::TBytes {
  std::mutex mutex;
  std::condition_variable changed;
  QByteArray out;
  QStringEncoder utf8{QStringEncoder::Utf8};
  qsizetype expected = 0;  // the range's length: the bytes an ASCII text takes
  int piecesPending = 0;   // handed over, not yet turned into UTF-8
  bool reading = true;
  bool failed = false;

  // Turns a piece into UTF-8 at the end of out, on whatever thread the piece went to.
  void make(const std::vector<TSegment>& piece) {
    try {
      if (out.isNull()) {
        out.reserve(expected);
        Populate(out);
      }
      for (const TSegment& segment : piece) {
        AppendPlain(out, QStringView(segment.text).mid(segment.from, segment.length), utf8);
        if (segment.lineBreakAfter) AppendPlain(out, u"\n", utf8);
      }
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(mutex);
      failed = true;
    }
    const std::lock_guard lock(mutex);
    --piecesPending;
    changed.notify_all();
  }
};

TCopyText::TCopyText(std::shared_ptr<QTextDocument> document, int start, int end,
                     unsigned long changes)
    : document_(std::move(document)),
      source_(document_.get()),
      start_(start),
      end_(end),
      changes_(changes),
      next_(start),
      readTo_(end),
      bytes_(std::make_shared<TBytes>()) {
  bytes_->expected = end - start;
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
  // The background thread may still be turning pieces into UTF-8: it holds what it needs.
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
  QElapsedTimer clock;
  clock.start();
  try {
    std::vector<TSegment> piece;
    qsizetype characters = 0;
    while (next_ < readTo_) {
      const QTextBlock block = document_->findBlock(next_);
      const int from = next_ - block.position();
      const int separator = block.position() + block.length() - 1;
      if (readTo_ <= separator) {
        piece.push_back({block.text(), from, readTo_ - next_, false});
        next_ = readTo_;
      } else {
        QString text = block.text();
        const qsizetype length = text.size() - from;
        piece.push_back({std::move(text), from, length, true});
        next_ = separator + 1;
      }
      characters += piece.back().length;
      if (characters >= kPiece) {
        hand(piece);
        characters = 0;
        if (std::chrono::nanoseconds(clock.nsecsElapsed()) >= budget) break;
      }
    }
    if (!piece.empty()) hand(piece);
  } catch (const std::bad_alloc&) {
    endReading(true);
    return true;
  }
  if (next_ >= readTo_) endReading(false);
  return isRead();
}

void TCopyText::hand(std::vector<TSegment>& piece) {
  std::function<void()> job = [bytes = bytes_, piece = std::move(piece)] { bytes->make(piece); };
  piece.clear();
  {
    const std::lock_guard lock(bytes_->mutex);
    ++bytes_->piecesPending;
  }
  if (!RunInBackground(job)) job();  // no thread to make it on: made here
}

void TCopyText::endReading(bool failed) {
  QObject::disconnect(following_);
  document_.reset();
  const std::lock_guard lock(bytes_->mutex);
  bytes_->reading = false;
  bytes_->failed = bytes_->failed || failed;
  bytes_->changed.notify_all();
}

bool TCopyText::ready() const {
  const std::lock_guard lock(bytes_->mutex);
  return !bytes_->reading && bytes_->piecesPending == 0;
}

QByteArray TCopyText::bytes() {
  while (!read(std::chrono::nanoseconds::max())) {
  }
  std::unique_lock lock(bytes_->mutex);
  bytes_->changed.wait(lock, [this] { return bytes_->piecesPending == 0; });
  return bytes_->failed ? QByteArray() : bytes_->out;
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
