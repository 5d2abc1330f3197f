// The command table: one entry per command (name, mode, and a runner that
// decodes the arguments by their keys, calls the body and encodes its answer).
// This layer defines the table's type only; the program's table is built by
// the commands layer (commands/program/program_table.h) and handed to the
// bridge by the hosts.
//
// An area registers its commands with one line each:
//
//   add(table, "create_company", {"name", "gstin", "stateCode"}, create_company);
//
// where the body is a plain function such as
//   Result<Company> create_company(std::string name, std::optional<std::string> gstin, ...);
// Parameters of type DbState& and AppHandle& are filled from the call and take
// no key; every other parameter takes the next key, in order, and is decoded
// by its Codec. A std::optional parameter may be missing or null.
//
// Each entry also describes itself for the manifest (manifest.h): its keys
// with their types and its answer's type, read from the body's signature, and
// the area whose registrar added it.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "records/record.h"

namespace ledgora::dispatch {

// The payload of a call: a parsed JSON value, or raw bytes (nullptr).
struct Payload {
  const InJson* json = nullptr;
};

struct CallContext {
  DbState* state = nullptr;  // null: no state registered
  AppHandle* app = nullptr;
};

// One answer: ok with the JSON text of the value, or the failure's text.
struct Answer {
  bool ok = false;
  std::string text;
  static Answer success(std::string json) { return {true, std::move(json)}; }
  static Answer failure(std::string message) { return {false, std::move(message)}; }
};

enum class Mode { Sync, Async };

// One keyed argument: its key and its type in the manifest's words
// ("string", "f64", "i64", "bool", "json", a record's name, "T?" for an
// optional, "T[]" for a list).
struct ArgInfo {
  std::string key;
  std::string type;
};

struct CommandEntry {
  std::string name;
  Mode mode = Mode::Sync;
  std::string area;           // set by the table from the registrar being run
  std::vector<ArgInfo> args;  // the keyed arguments, in order
  std::string result;         // the answer's type; "null" for none
  std::function<Answer(CallContext&, const Payload&)> run;
};

class CommandTable {
 public:
  // Entries inserted from now on belong to `area`.
  void begin_area(std::string area) { area_ = std::move(area); }
  void insert(CommandEntry entry);
  const CommandEntry* find(const std::string& name) const;
  std::vector<std::string> names() const;
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, CommandEntry> entries_;
  std::string area_;
};

// "Command {name} not found".
std::string not_found_text(const std::string& name);

// On: every answer's text is also made from its encoded value and the two
// must agree (the test suite turns this on).
void check_answer_texts(bool on);
bool answer_texts_checked();
// Stops the process, naming the command's two texts.
[[noreturn]] void answer_texts_differ(const std::string& written, const std::string& encoded);

namespace detail {

std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& reason);
std::string missing_key(const std::string& key, const std::string& cmd);
std::string bytes_payload(const std::string& key, const std::string& cmd);
std::string state_not_managed(const std::string& cmd);

template <class T>
struct is_opt : std::false_type {};
template <class T>
struct is_opt<std::optional<T>> : std::true_type {};

// Storage for one parameter while the call is gathered.
template <class P>
struct Slot {
  using V = std::decay_t<P>;
  static constexpr bool kTakesKey = true;
  std::optional<V> value;
  bool fill(CallContext&, const Payload& payload, const std::string& cmd, const char* key, std::string& fail) {
    if (!payload.json) {
      fail = invalid_args(key, cmd, bytes_payload(key, cmd));
      return false;
    }
    const InJson* found = nullptr;
    if (payload.json->is_object()) {
      auto it = payload.json->find(key);
      if (it != payload.json->end()) found = &*it;
    }
    if (!found) {
      if constexpr (is_opt<V>::value) {
        value.emplace();
        return true;
      } else {
        fail = invalid_args(key, cmd, missing_key(key, cmd));
        return false;
      }
    }
    V v{};
    std::string reason;
    if (!Codec<V>::decode(*found, v, reason)) {
      fail = invalid_args(key, cmd, reason);
      return false;
    }
    value.emplace(std::move(v));
    return true;
  }
  V&& get() { return std::move(*value); }
};

template <>
struct Slot<DbState&> {
  static constexpr bool kTakesKey = false;
  DbState* value = nullptr;
  bool fill(CallContext& ctx, const Payload&, const std::string& cmd, const char*, std::string& fail) {
    if (!ctx.state) {
      fail = state_not_managed(cmd);
      return false;
    }
    value = ctx.state;
    return true;
  }
  DbState& get() { return *value; }
};

template <>
struct Slot<AppHandle&> {
  static constexpr bool kTakesKey = false;
  AppHandle* value = nullptr;
  bool fill(CallContext& ctx, const Payload&, const std::string&, const char*, std::string&) {
    static NullAppHandle none;
    value = ctx.app ? ctx.app : &none;
    return true;
  }
  AppHandle& get() { return *value; }
};

template <class R>
Answer encode_answer(Result<R>&& r) {
  if (!r.ok()) return Answer::failure(r.error().display());
  if constexpr (std::is_void_v<R>) {
    return Answer::success("null");
  } else {
    std::string text;
    {
      JsonWriter writer(text);
      Codec<R>::write(writer, r.value());
    }
    if (answer_texts_checked()) {
      std::string encoded = to_json_text(Codec<R>::encode(r.value()));
      if (encoded != text) answer_texts_differ(text, encoded);
    }
    return Answer::success(std::move(text));
  }
}

template <class T>
struct is_vec : std::false_type {};
template <class T>
struct is_vec<std::vector<T>> : std::true_type {};

// The manifest's word for a value of type T.
template <class T>
std::string type_text() {
  using V = std::decay_t<T>;
  if constexpr (std::is_void_v<V>) {
    return "null";
  } else if constexpr (is_opt<V>::value) {
    return type_text<typename V::value_type>() + "?";
  } else if constexpr (std::is_same_v<V, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<V, double>) {
    return "f64";
  } else if constexpr (std::is_same_v<V, int64_t>) {
    return "i64";
  } else if constexpr (std::is_same_v<V, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<V, InJson> || std::is_same_v<V, OutJson>) {
    return "json";
  } else if constexpr (Record<V>) {
    return V::spec().name;
  } else if constexpr (is_vec<V>::value) {
    return type_text<typename V::value_type>() + "[]";
  } else {
    return Codec<V>::expected();
  }
}

template <class P>
void add_arg_type(std::vector<std::string>& out) {
  if constexpr (Slot<P>::kTakesKey) out.push_back(type_text<P>());
}

template <class T>
struct result_inner;
template <class T>
struct result_inner<Result<T>> {
  using type = T;
};

template <class Ret, class... Args, std::size_t... I>
std::function<Answer(CallContext&, const Payload&)> make_runner(std::string cmd, std::vector<const char*> keys,
                                                              Ret (*body)(Args...), std::index_sequence<I...>) {
  // Position of each parameter's key among the keyed parameters.
  constexpr bool takes[] = {Slot<Args>::kTakesKey..., false};
  std::array<int, sizeof...(Args) + 1> key_index{};
  int next = 0;
  for (std::size_t i = 0; i < sizeof...(Args); ++i) key_index[i] = takes[i] ? next++ : -1;
  if (static_cast<std::size_t>(next) != keys.size()) {
    throw std::logic_error("command " + cmd + ": " + std::to_string(keys.size()) + " keys for " +
                           std::to_string(next) + " arguments");
  }
  return [cmd = std::move(cmd), keys = std::move(keys), key_index, body](CallContext& ctx,
                                                                          const Payload& payload) -> Answer {
    (void)key_index;  // unused by commands without arguments
    (void)ctx;
    (void)payload;
    std::tuple<Slot<Args>...> slots;
    std::string fail;
    bool ok = (std::get<I>(slots).fill(ctx, payload, cmd, key_index[I] >= 0 ? keys[key_index[I]] : "", fail) &&
               ...);
    if (!ok) return Answer::failure(fail);
    return encode_answer(body(std::get<I>(slots).get()...));
  };
}

}  // namespace detail

template <class Ret, class... Args>
void add(CommandTable& table, const char* name, std::initializer_list<const char*> keys, Ret (*body)(Args...),
         Mode mode = Mode::Sync) {
  static_assert(std::is_same_v<Ret, Result<typename detail::result_inner<Ret>::type>>,
                "a command body returns a Result");
  CommandEntry entry;
  entry.name = name;
  entry.mode = mode;
  std::vector<std::string> types;
  (detail::add_arg_type<Args>(types), ...);
  size_t i = 0;
  for (const char* key : keys) {
    entry.args.push_back({key, i < types.size() ? types[i] : std::string()});
    ++i;
  }
  entry.result = detail::type_text<typename detail::result_inner<Ret>::type>();
  entry.run = detail::make_runner(std::string(name), std::vector<const char*>(keys), body,
                                           std::index_sequence_for<Args...>{});
  table.insert(std::move(entry));
}

// Runs one call on the calling thread: finds, decodes, runs, answers.
// Answers not_found_text when the name is not a command.
Answer run_command(const CommandTable& table, CallContext& ctx, const std::string& name, const Payload& payload);

}  // namespace ledgora::dispatch
