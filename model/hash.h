#pragma once
// THash: a chained string-keyed table whose every key holds a string and a pointer payload.
//
// The bucket count is a power of two that doubles when the table holds as many entries as it has
// buckets (unless MaxCapacity forbids it); buckets never shrink. The full 32-bit hash of each key
// is kept and compared before the key text, since landmark look-ups are the hot path.
// Not synchronised.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One key with its two payloads. The table never owns what data points to. What a look-up reads
// comes first, so that it mostly shares one cache line.
struct THashEntry {
  THashEntry* next = nullptr;
  std::uint32_t hash = 0;
  void* data = nullptr;
  std::string key;
  std::string value;
};

class THash {
public:
  // 8 empty buckets, no capacity limit.
  THash();
  // Frees every entry and the bucket array (not what the entries' data points to).
  ~THash();
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;

  // Insert or replace; SetObject keeps an existing string payload, SetString an existing pointer.
  void SetObject(std::string_view _key, void* data);
  void SetString(std::string_view _key, std::string_view data);
  void SetStringObject(std::string_view _key, std::string_view s, void* p);

  // Null when the key is absent.
  void* GetObject(std::string_view _key) const;
  // The same with the key's HashOf computed by the caller.
  void* GetObject(std::string_view _key, std::uint32_t hash) const;
  // The empty text when the key is absent.
  std::string GetString(std::string_view _key) const;
  // Sets s to the empty text and p to null first, then to both payloads when the key is present.
  void GetStringObject(std::string_view _key, std::string& s, void*& p) const;
  bool KeyExists(std::string_view _key) const;
  // Nothing when the key is absent.
  void DeleteKey(std::string_view _key);

  // All keys, bucket by bucket, within a bucket the latest inserted first.
  std::vector<std::string> Keys() const;
  // The keys that start with beginning (case-sensitive); an empty beginning takes every key.
  std::vector<std::string> Keys(std::string_view beginning) const;
  // Calls F with every key, in the order Keys gives them, without copying one.
  template <class F>
  void ForEachKey(F&& f) const {
    for (const THashEntry* head : Feld)
      for (const THashEntry* e = head; e; e = e->next) f(std::string_view(e->key));
  }

  int Count() const { return FeldBelegt; }
  // Number of buckets.
  int Capacity() const { return FeldMaxValue + 1; }
  // Grows to the smallest doubling of the bucket count that is at least Value; nothing when the
  // table is already that large or MaxCapacity forbids the growth.
  void SetCapacity(int Value);
  // The largest bucket count allowed; -1 for no limit.
  int MaxCapacity() const { return FMaxCapacity; }
  // A negative Value means no limit; a Value below the current bucket count stores that count.
  void SetMaxCapacity(int Value);

  // Over the key's UTF-16 code units: h := c + 33 h, then h + (h >> 5), wrapping at 32 bits.
  static std::uint32_t HashOf(std::string_view key) {
    // An ASCII byte is its own code unit; landmark Ids are ASCII throughout.
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const auto byte = static_cast<unsigned char>(key[i]);
      if (byte >= 0x80) return HashOfFrom(key, i, h);
      h = byte + h * 33;
    }
    return h + (h >> 5);
  }

private:
  // HashOf from the position I on, with H the hash of the key before it.
  static std::uint32_t HashOfFrom(std::string_view key, std::size_t i, std::uint32_t h);
  // Multiplies the bucket count by 2^n unless MaxCapacity forbids it.
  void Enlarge(int n);
  void Store(std::string_view key, std::string_view value, bool setValue, void* data, bool setData);
  THashEntry* Find(std::string_view key) const { return Find(key, HashOf(key)); }
  THashEntry* Find(std::string_view key, std::uint32_t h) const;

  std::vector<THashEntry*> Feld;
  int FeldMaxValue = 7;
  int FeldBelegt = 0;
  int FMaxCapacity = -1;
};
