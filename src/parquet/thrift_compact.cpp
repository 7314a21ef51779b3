/*
 * Parses compact-protocol bytes into a tree of ThriftValue and serialises such a tree again.
 * Reading recurses between Reader::value() and Reader::structure(), which share one cursor and
 * give up at the first malformed or truncated item. Writing mirrors this with put_value() and
 * put_struct(). A caller reads a struct, looks up fields with thrift_field(), changes them in
 * place and writes the tree back.
 */
#include "thrift_compact.h"

#include <cstring>

namespace quarnelo {
namespace {

// Footers are small and flat; deeper nesting means bytes that are not one.
constexpr int MAX_DEPTH = 64;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t used() const { return at_; }
  size_t left() const { return size_ - at_; }

  bool byte(uint8_t* b) {
    if (at_ >= size_) return false;
    *b = data_[at_++];
    return true;
  }
  bool varint(uint64_t* v) {
    *v = 0;
    // Ten bytes cover 64 bits; a varint that still continues after the tenth is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b;
      if (!byte(&b)) return false;
      *v |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  // Undoes the mapping that keeps small negative numbers short: 0, 1, 2, 3 become 0, -1, 1, -2.
  bool zigzag(int64_t* v) {
    uint64_t u;
    if (!varint(&u)) return false;
    *v = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    return true;
  }
  bool take(size_t n, std::string* out) {
    // Compared with what is left rather than by adding n to at_, which could overflow for a huge
    // n.
    if (n > size_ - at_) return false;
    out->assign(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return true;
  }

  bool value(uint8_t type, ThriftValue* v, int depth, bool in_collection);
  bool structure(ThriftValue* v, int depth);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool Reader::value(uint8_t type, ThriftValue* v, int depth, bool in_collection) {
  if (depth > MAX_DEPTH) return false;
  // Both booleans are stored under one type, with the truth in `integer`; put_struct() and
  // put_value() pick the code again from there.
  v->type = type == THRIFT_FALSE ? static_cast<uint8_t>(THRIFT_TRUE) : type;
  switch (type) {
    case THRIFT_TRUE:
    case THRIFT_FALSE:
      // A boolean in a list, set or map has a byte of its own, while a struct field's boolean is
      // carried by the type in the field header.
      if (in_collection) {
        uint8_t b;
        if (!byte(&b)) return false;
        v->integer = b == THRIFT_TRUE;
      } else {
        v->integer = type == THRIFT_TRUE;
      }
      return true;
    case THRIFT_BYTE: {
      uint8_t b;
      if (!byte(&b)) return false;
      v->integer = static_cast<int8_t>(b);
      return true;
    }
    case THRIFT_I16:
    case THRIFT_I32:
    case THRIFT_I64:
      return zigzag(&v->integer);
    case THRIFT_DOUBLE:
      return take(8, &v->bytes);
    case THRIFT_BINARY: {
      uint64_t n;
      return varint(&n) && n <= left() && take(static_cast<size_t>(n), &v->bytes);
    }
    case THRIFT_LIST:
    case THRIFT_SET: {
      uint8_t header;
      if (!byte(&header)) return false;
      uint64_t n = header >> 4;
      // Sizes up to 14 sit in the header's high half; 15 there means the size follows as a varint.
      if (n == 15 && !varint(&n)) return false;
      v->element_type = header & 0x0F;
      if (n > left()) return false;  // each element takes at least a byte
      v->elements.resize(static_cast<size_t>(n));
      for (ThriftValue& element : v->elements) {
        if (!value(v->element_type, &element, depth + 1, true)) return false;
      }
      return true;
    }
    case THRIFT_MAP: {
      uint64_t n;
      // Checked before the resize below, so that a few bytes claiming a huge map cannot ask for
      // huge memory.
      if (!varint(&n) || n > left()) return false;
      // An empty map is just its zero count, with no byte of types after it.
      if (n == 0) return true;
      uint8_t types;
      if (!byte(&types)) return false;
      v->element_type = types >> 4;
      v->value_type = types & 0x0F;
      v->elements.resize(static_cast<size_t>(2 * n));
      for (size_t i = 0; i < v->elements.size(); i++) {
        // Even positions are keys and odd ones values, the order put_value() writes them in.
        const uint8_t t = i % 2 == 0 ? v->element_type : v->value_type;
        if (!value(t, &v->elements[i], depth + 1, true)) return false;
      }
      return true;
    }
    case THRIFT_STRUCT:
      return structure(v, depth + 1);
    default:
      return false;
  }
}

bool Reader::structure(ThriftValue* v, int depth) {
  if (depth > MAX_DEPTH) return false;
  v->type = THRIFT_STRUCT;
  int16_t last_id = 0;
  for (;;) {
    uint8_t header;
    if (!byte(&header)) return false;
    const uint8_t type = header & 0x0F;
    if (type == THRIFT_STOP) return true;
    int16_t id;
    if ((header >> 4) != 0) {
      // The high half is the step from the previous id: after field 1, a 3 there means field 4.
      // Zero means the id follows in full.
      id = static_cast<int16_t>(last_id + (header >> 4));
    } else {
      int64_t explicit_id;
      if (!zigzag(&explicit_id)) return false;
      id = static_cast<int16_t>(explicit_id);
    }
    last_id = id;
    // Added before its value is read, so the value is built in place. The recursion fills only the
    // new field's own vectors, so the reference to it stays good.
    v->fields.push_back(ThriftField{id, ThriftValue()});
    if (!value(type, &v->fields.back().value, depth, false)) return false;
  }
}

void put_varint(uint64_t v, std::string* out) {
  while (v >= 0x80) {
    out->push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<char>(v));
}

void put_zigzag(int64_t v, std::string* out) {
  // The signed shift gives all ones for a negative v, flipping the doubled bits: -2 becomes 3.
  put_varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63), out);
}

void put_value(const ThriftValue& v, bool in_collection, std::string* out);

void put_struct(const ThriftValue& v, std::string* out) {
  int16_t last_id = 0;
  for (const ThriftField& field : v.fields) {
    uint8_t type = field.value.type;
    if (type == THRIFT_TRUE && field.value.integer == 0) type = THRIFT_FALSE;
    const int delta = field.id - last_id;
    // The short header holds steps of 1 to 15; a larger gap, or ids out of order, take the long
    // form. A small step that was read in the long form is therefore written shorter, with the
    // same id.
    if (delta > 0 && delta <= 15) {
      out->push_back(static_cast<char>(delta << 4 | type));
    } else {
      out->push_back(static_cast<char>(type));
      put_zigzag(field.id, out);
    }
    last_id = field.id;
    // A boolean is complete once its header is written, so a byte here would be taken for the next
    // field.
    if (field.value.type != THRIFT_TRUE) put_value(field.value, false, out);
  }
  out->push_back(static_cast<char>(THRIFT_STOP));
}

void put_value(const ThriftValue& v, bool in_collection, std::string* out) {
  switch (v.type) {
    case THRIFT_TRUE:
      if (in_collection) out->push_back(static_cast<char>(v.integer ? THRIFT_TRUE : THRIFT_FALSE));
      return;
    case THRIFT_BYTE:
      out->push_back(static_cast<char>(v.integer));
      return;
    case THRIFT_I16:
    case THRIFT_I32:
    case THRIFT_I64:
      put_zigzag(v.integer, out);
      return;
    case THRIFT_DOUBLE:
      out->append(v.bytes);
      return;
    case THRIFT_BINARY:
      put_varint(v.bytes.size(), out);
      out->append(v.bytes);
      return;
    case THRIFT_LIST:
    case THRIFT_SET:
      // Three i32 elements give the single byte 0x35; from 15 on, the high half is 15 and the
      // count follows.
      if (v.elements.size() < 15) {
        out->push_back(static_cast<char>(v.elements.size() << 4 | v.element_type));
      } else {
        out->push_back(static_cast<char>(0xF0 | v.element_type));
        put_varint(v.elements.size(), out);
      }
      for (const ThriftValue& element : v.elements) put_value(element, true, out);
      return;
    case THRIFT_MAP:
      // `elements` holds keys and values in turn, so an entry takes two of them and the size must
      // stay even.
      put_varint(v.elements.size() / 2, out);
      if (!v.elements.empty()) out->push_back(static_cast<char>(v.element_type << 4 | v.value_type));
      for (const ThriftValue& element : v.elements) put_value(element, true, out);
      return;
    case THRIFT_STRUCT:
      put_struct(v, out);
      return;
    default:
      return;
  }
}

}  // namespace

// The struct may be followed by other bytes, which are left unread. On failure *value can hold the
// fields read so far and *used is not set.
bool read_thrift_struct(const uint8_t* data, size_t size, ThriftValue* value, size_t* used) {
  Reader reader(data, size);
  *value = ThriftValue();
  if (!reader.structure(value, 0)) return false;
  *used = reader.used();
  return true;
}

void write_thrift_struct(const ThriftValue& value, std::string* out) { put_struct(value, out); }

// With duplicate ids the first field wins. The pointer leads into structure->fields, so adding or
// removing fields can invalidate it.
ThriftValue* thrift_field(ThriftValue* structure, int16_t id) {
  for (ThriftField& field : structure->fields) {
    if (field.id == id) return &field.value;
  }
  return nullptr;
}

}  // namespace quarnelo
