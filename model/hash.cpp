#include "model/hash.h"

#include <cmath>

#include "model/Encoding.h"

namespace {

// Buckets beyond this would not fit the Integer arithmetic of the growth rule.
constexpr std::int64_t kLargestBucketCount = std::int64_t{1} << 30;

}  // namespace

THash::THash() : Feld(8, nullptr) {}

THash::~THash() {
  for (THashEntry* head : Feld) {
    while (head) {
      THashEntry* next = head->next;
      delete head;
      head = next;
    }
  }
}

std::uint32_t THash::HashOfFrom(std::string_view key, std::size_t i, std::uint32_t h) {
  // Hashes the key's UTF-16 code units, so a key has the same hash as in UTF-16 strings.
  // A byte that is not valid UTF-8 counts as one unit of its own value.
  while (i < key.size()) {
    if (const auto byte = static_cast<unsigned char>(key[i]); byte < 0x80) {
      h = byte + h * 33;
      ++i;
      continue;
    }
    char32_t cp;
    const int len = DecodeUtf8(key, i, cp);
    if (len == 0) {
      h = static_cast<unsigned char>(key[i]) + h * 33;
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      h = (0xD800 + (cp >> 10)) + h * 33;
      h = (0xDC00 + (cp & 0x3FF)) + h * 33;
    } else {
      h = cp + h * 33;
    }
  }
  return h + (h >> 5);
}

THashEntry* THash::Find(std::string_view key, std::uint32_t h) const {
  for (THashEntry* e = Feld[h & static_cast<std::uint32_t>(FeldMaxValue)]; e; e = e->next)
    if (e->hash == h && e->key == key) return e;
  return nullptr;
}

void THash::Enlarge(int n) {
  if (n <= 0) return;
  const std::int64_t oldCount = FeldMaxValue + 1;
  if (n > 30) return;
  const std::int64_t newCount = oldCount << n;
  if (newCount > kLargestBucketCount) return;
  if (FMaxCapacity != -1 && FMaxCapacity < newCount) return;
  FeldMaxValue = static_cast<int>(newCount - 1);
  Feld.resize(static_cast<std::size_t>(newCount), nullptr);
  const std::uint32_t mask = static_cast<std::uint32_t>(FeldMaxValue);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(oldCount); ++i) {
    THashEntry** link = &Feld[i];
    while (THashEntry* e = *link) {
      const std::uint32_t bucket = e->hash & mask;
      if (bucket != i) {
        *link = e->next;
        e->next = Feld[bucket];
        Feld[bucket] = e;
      } else {
        link = &e->next;
      }
    }
  }
}

void THash::Store(std::string_view key, std::string_view value, bool setValue, void* data,
                  bool setData) {
  if (FeldMaxValue < FeldBelegt) Enlarge(1);
  const std::uint32_t h = HashOf(key);
  if (THashEntry* e = Find(key, h)) {
    if (setValue) e->value = value;
    if (setData) e->data = data;
    return;
  }
  auto* e = new THashEntry;
  e->hash = h;
  e->key = key;
  if (setValue) e->value = value;
  if (setData) e->data = data;
  THashEntry*& head = Feld[e->hash & static_cast<std::uint32_t>(FeldMaxValue)];
  e->next = head;
  head = e;
  ++FeldBelegt;
}

void THash::SetObject(std::string_view _key, void* data) { Store(_key, {}, false, data, true); }

void THash::SetString(std::string_view _key, std::string_view data) {
  Store(_key, data, true, nullptr, false);
}

void THash::SetStringObject(std::string_view _key, std::string_view s, void* p) {
  Store(_key, s, true, p, true);
}

void* THash::GetObject(std::string_view _key) const {
  const THashEntry* e = Find(_key);
  return e ? e->data : nullptr;
}

void* THash::GetObject(std::string_view _key, std::uint32_t hash) const {
  const THashEntry* e = Find(_key, hash);
  return e ? e->data : nullptr;
}

std::string THash::GetString(std::string_view _key) const {
  const THashEntry* e = Find(_key);
  return e ? e->value : std::string();
}

void THash::GetStringObject(std::string_view _key, std::string& s, void*& p) const {
  s.clear();
  p = nullptr;
  if (const THashEntry* e = Find(_key)) {
    s = e->value;
    p = e->data;
  }
}

bool THash::KeyExists(std::string_view _key) const { return Find(_key) != nullptr; }

void THash::DeleteKey(std::string_view _key) {
  const std::uint32_t h = HashOf(_key);
  THashEntry** link = &Feld[h & static_cast<std::uint32_t>(FeldMaxValue)];
  while (THashEntry* e = *link) {
    if (e->hash == h && e->key == _key) {
      *link = e->next;
      delete e;
      --FeldBelegt;
      return;
    }
    link = &e->next;
  }
}

std::vector<std::string> THash::Keys() const { return Keys(std::string_view()); }

std::vector<std::string> THash::Keys(std::string_view beginning) const {
  std::vector<std::string> keys;
  for (const THashEntry* head : Feld)
    for (const THashEntry* e = head; e; e = e->next)
      if (e->key.starts_with(beginning)) keys.push_back(e->key);
  return keys;
}

void THash::SetCapacity(int Value) {
  const int count = Capacity();
  if (count >= Value) return;
  const int d =
      static_cast<int>(std::log2(static_cast<double>(Value) - 1) - std::log2(count) + 0.00001) + 1;
  if (d > 0) Enlarge(d);
}

void THash::SetMaxCapacity(int Value) {
  if (Value < 0)
    FMaxCapacity = -1;
  else if (Value < Capacity())
    FMaxCapacity = Capacity();
  else
    FMaxCapacity = Value;
}
