#include "unzip/decompress/flat_decode_table.h"

#include <algorithm>

#include "unzip/decompress/bit_input.h"

namespace {

// Links are the only entries that continue a code; 99 marks a pattern no code reaches.
bool IsLink(const TDecodeEntry& e) { return e.Op > kOpLiteral && e.Op != kOpInvalid; }

// Index bits needed below this table to tell every code under it apart.
int IndexDepth(const TDecodeEntry* table, int tableBits) {
  int below = 0;
  for (uint32_t k = 0; k < (uint32_t{1} << tableBits); ++k)
    if (IsLink(table[k])) below = std::max(below, IndexDepth(table[k].Next, table[k].Op - 16));
  return tableBits + below;
}

uint32_t FinalEntry(const TDecodeEntry& e, int codeBits) {
  const auto bits = static_cast<uint32_t>(codeBits);
  if (e.Op == kOpInvalid) return kFlatInvalid;
  if (e.Op == kOpLiteral) return kFlatLiteral | uint32_t{e.Value} << 16 | bits;
  if (e.Op == kOpEndOfBlock) return kFlatEndOfBlock | bits;
  // One shift then drops code and extra bits together.
  return uint32_t{e.Value} << 16 | uint32_t{e.Op} << 8 | (bits + e.Op);
}

// A sub-table start must fit the value field.
constexpr size_t kMaxEntries = size_t{1} << 15;

}  // namespace

void TFlatDecodeTable::Build(const TDecodeEntry* root, int rootBits, int maxRootBits) {
  entries_.clear();
  rootBits_ = 0;
  overflow_ = false;
  if (root == nullptr) return;
  const int depth = IndexDepth(root, rootBits);
  rootBits_ = std::max(rootBits, std::min(depth, maxRootBits));
  entries_.resize(size_t{1} << rootBits_);
  Place(0, rootBits_, 0, 0, root, rootBits);
  // Beyond any code of this format; the fast path then stays unused for the block.
  if (overflow_) {
    entries_.clear();
    rootBits_ = 0;
  }
}

// Writes the entries of a chained table whose codes have already used depth bits (prefix)
// into the flat table at base, of index width width. A sub-chain that fits the remaining
// width is merged in; one that does not gets a flat sub-table of its own.
void TFlatDecodeTable::Place(size_t base, int width, int depth, uint32_t prefix,
                             const TDecodeEntry* table, int tableBits) {
  const int used = depth + tableBits;
  for (uint32_t k = 0; k < (uint32_t{1} << tableBits); ++k) {
    const TDecodeEntry& e = table[k];
    const uint32_t index = prefix | k << depth;
    if (!IsLink(e)) {
      Fill(base, width, used, index, FinalEntry(e, depth + e.Bits));
      continue;
    }
    const int subBits = e.Op - 16;
    const int need = IndexDepth(e.Next, subBits);
    if (used + need <= width) {
      Place(base, width, used, index, e.Next, subBits);
      continue;
    }
    const size_t sub = entries_.size();
    if (sub + (size_t{1} << need) > kMaxEntries) {
      overflow_ = true;
      return;
    }
    entries_.resize(sub + (size_t{1} << need));
    Fill(base, width, used, index,
         kFlatLink | static_cast<uint32_t>(sub) << 16 | static_cast<uint32_t>(need) << 8 |
             static_cast<uint32_t>(used));
    Place(sub, need, 0, 0, e.Next, subBits);
  }
}

// The entry goes to every index whose low used bits are index: the bits above belong to
// the next code.
void TFlatDecodeTable::Fill(size_t base, int width, int used, uint32_t index, uint32_t entry) {
  for (uint32_t high = 0; high < (uint32_t{1} << (width - used)); ++high)
    entries_[base + (index | high << used)] = entry;
}

uint32_t TFlatDecodeTable::Decode(uint64_t bits, unsigned& used) const {
  used = 0;
  if (entries_.empty()) return kFlatInvalid;
  uint32_t e = entries_[bits & BitMask(rootBits_)];
  unsigned skipped = 0;
  if ((e & kFlatLink) != 0) {
    skipped = FlatCodeBits(e);
    e = entries_[FlatValue(e) + ((bits >> skipped) & BitMask(FlatExtraBits(e)))];
  }
  if ((e & kFlatInvalid) == 0) used = skipped + FlatCodeBits(e);
  return e;
}
