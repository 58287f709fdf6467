// Turns a member function into a MethodEntry: each positional JSON argument
// is read as the parameter's type (string, int, bool, list of strings or
// any JSON value; null reads as the zero value) and the return value becomes JSON (records
// through their ToJson, a Status as null). Included by the .cpp files that
// fill a MethodTable only: it needs the full JSON library.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"  // the App's own ToJson overloads, found by name below
#include "app/method_table.h"

namespace vantrel::app::binding {

template <typename T>
struct Arg;

template <>
struct Arg<std::string> {
  static constexpr const char* kKind = "a string";
  static bool Read(const core::Json& v, std::string& out) {
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
  }
};

template <>
struct Arg<int> {
  static constexpr const char* kKind = "a whole number";
  static bool Read(const core::Json& v, int& out) {
    if (v.is_null()) return true;
    if (v.is_number_integer()) {
      const auto n = v.get<int64_t>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
      out = static_cast<int>(n);
      return true;
    }
    // Script numbers arrive as floats when they went through arithmetic.
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
        return false;
      }
      out = static_cast<int>(d);
      return true;
    }
    return false;
  }
};

template <>
struct Arg<bool> {
  static constexpr const char* kKind = "true or false";
  static bool Read(const core::Json& v, bool& out) {
    if (v.is_null()) return true;
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
  }
};

template <>
struct Arg<std::vector<std::string>> {
  static constexpr const char* kKind = "a list of strings";
  static bool Read(const core::Json& v, std::vector<std::string>& out) {
    if (v.is_null()) return true;
    if (!v.is_array()) return false;
    for (const auto& item : v) {
      if (!item.is_string()) return false;
      out.push_back(item.get<std::string>());
    }
    return true;
  }
};

// A JSON value passed through as it came (the callee checks its shape).
template <>
struct Arg<core::Json> {
  static constexpr const char* kKind = "a JSON value";
  static bool Read(const core::Json& v, core::Json& out) {
    out = v;
    return true;
  }
};

// ---- Results ----
inline core::Json ToValue(const core::Json& v) { return v; }
inline core::Json ToValue(const std::string& s) { return s; }
template <typename T>
core::Json ToValue(const T& record) {
  return ToJson(record);
}
template <typename T>
core::Json ToValue(const std::vector<T>& items) {
  core::Json out = core::Json::array();
  for (const auto& item : items) out.push_back(ToValue(item));
  return out;
}

template <typename R>
core::Result<core::Json> ResultValue(R&& r) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, core::Status>) {
    if (!r) return core::Fail(r.error());
    return core::Json(nullptr);
  } else if constexpr (requires { typename T::error_type; }) {
    if (!r) return core::Fail(r.error());
    return ToValue(*r);
  } else {
    return ToValue(r);
  }
}

template <typename Obj, typename R, typename... P, size_t... I>
core::Result<core::Json> Invoke(Obj& obj, R (Obj::*fn)(P...), const MethodEntry& entry, const core::Json& args,
                                std::index_sequence<I...>) {
  std::tuple<std::decay_t<P>...> values;
  std::string error;
  auto read = [&](auto& out, size_t i) {
    using V = std::decay_t<decltype(out)>;
    if (!error.empty() || Arg<V>::Read(args[i], out)) return;
    error = fmt::format("{}: argument {} ({}) must be {}", entry.name, i + 1, entry.args[i], Arg<V>::kKind);
  };
  (read(std::get<I>(values), I), ...);
  (void)read;  // unused for methods without arguments
  if (!error.empty()) return core::Fail(error);
  if constexpr (std::is_void_v<R>) {
    (obj.*fn)(std::get<I>(values)...);
    return core::Json(nullptr);
  } else {
    return ResultValue((obj.*fn)(std::get<I>(values)...));
  }
}

template <typename Obj, typename R, typename... P>
MethodEntry MakeEntry(Obj& obj, std::string name, std::vector<std::string> arg_names, R (Obj::*fn)(P...)) {
  MethodEntry entry{std::move(name), std::move(arg_names), nullptr};
  entry.call = [&obj, fn, entry_copy = entry](const core::Json& args) {
    return Invoke(obj, fn, entry_copy, args, std::index_sequence_for<P...>{});
  };
  return entry;
}

// `names` names every parameter of `fn`, in order (checked when compiled).
template <typename Obj, typename R, typename... P, size_t N>
MethodEntry Bind(Obj& obj, std::string name, const char* const (&names)[N], R (Obj::*fn)(P...)) {
  static_assert(N == sizeof...(P), "one argument name per parameter");
  return MakeEntry(obj, std::move(name), std::vector<std::string>(names, names + N), fn);
}
template <typename Obj, typename R>
MethodEntry Bind(Obj& obj, std::string name, R (Obj::*fn)()) {
  return MakeEntry(obj, std::move(name), {}, fn);
}

}  // namespace vantrel::app::binding
