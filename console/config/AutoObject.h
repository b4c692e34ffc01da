#pragma once
// The spreadsheet's object model as the console's exports reach it: objects whose members are
// found by name when they are used (property get and put, method call), with values of the
// automation kinds. The workbook writer implements it for the product, a recorder in tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::excel {

class IAutoObject;

// One automation value: a 32-bit integer, a Boolean, a text or an object.
struct Variant {
  enum class Type : std::uint8_t { Empty = 0, I4 = 3, Str = 8, Object = 9, Bool = 11 };

  static Variant Int(std::int32_t v) {
    Variant r;
    r.type = Type::I4;
    r.i4 = v;
    return r;
  }
  static Variant Boolean(bool v) {
    Variant r;
    r.type = Type::Bool;
    r.boolean = v;
    return r;
  }
  static Variant Text(std::wstring v) {
    Variant r;
    r.type = Type::Str;
    r.str = std::move(v);
    return r;
  }
  static Variant Of(std::shared_ptr<IAutoObject> v) {
    Variant r;
    r.type = Type::Object;
    r.object = std::move(v);
    return r;
  }
  bool IsObject() const { return type == Type::Object && object; }
  bool operator==(const Variant& o) const {
    return type == o.type && i4 == o.i4 && boolean == o.boolean && str == o.str && object == o.object;
  }

  Type type = Type::Empty;
  std::int32_t i4 = 0;
  bool boolean = false;
  std::wstring str;
  std::shared_ptr<IAutoObject> object;
};

// An object of the model. Each call is synchronous; false when the object has no such member or
// refuses the value, with nothing changed. One thread at a time.
class IAutoObject {
 public:
  virtual ~IAutoObject() = default;
  // Property get, with one positional argument or none.
  virtual bool Get(const std::wstring& name, const std::optional<Variant>& arg, Variant& result) = 0;
  virtual bool Put(const std::wstring& name, const Variant& value) = 0;
  // Method call, with one positional argument or none; its result is dropped.
  virtual bool Call(const std::wstring& name, const std::optional<Variant>& arg) = 0;
};

}  // namespace vexo::excel
