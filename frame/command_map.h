// Command maps are static tables of plain records, chained to the base
// class's map, through which DispatchCommand finds a command's handler, the
// types of its arguments and their names. A class declares its entries with
// the builders of frame/command_binding.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

// Command tables are read by requests and torn down at unload; they must be
// complete before any dynamic initialisation of the module runs. A compiler
// that cannot promise that cannot build the frame.
#if defined(__cpp_constinit)
#define TARVEX_CONSTINIT constinit
#elif defined(__clang__)
#define TARVEX_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__) && __GNUC__ >= 10
#define TARVEX_CONSTINIT __constinit
#else
#error "command tables need a compiler that guarantees constant initialisation"
#endif

namespace tarvex {

class CServerExtension;
class CRequestContext;

// Each handler parameter has one byte in a command's type-code text.
enum ArgumentType : char {
  argTypeShort = 1,   // 16-bit integer
  argTypeLong = 2,    // 32-bit signed integer
  argTypeFloat = 3,   // 32-bit floating point
  argTypeDouble = 4,  // 64-bit floating point
  argTypeText = 5,    // pointer to the decoded text
  argTypeNone = 6,    // the whole text of a command without arguments
  argTypeRaw = 7,     // undecoded argument text and the query length
};

// A slot has room for any one prepared argument value.
struct ArgumentSlot {
  alignas(8) unsigned char bytes[8];
};

// An argument name and its default both point into the entry's namesCopy; a
// null default marks a required argument.
struct ArgumentName {
  char* name;
  char* defaultText;
};

// A names text is prepared into this list once and only read afterwards.
struct ArgumentList {
  std::int32_t count = 0;
  std::int32_t requiredCount = 0;
  std::unique_ptr<ArgumentName[]> names;
  // Slot k holds the default of name k converted with type code k.
  std::unique_ptr<ArgumentSlot[]> defaults;
};

// An argument-names entry's prepared list is published once, with release
// order, when it is complete; every request reads it with acquire order and
// takes no lock once it is there.
class PreparedList {
 public:
  constexpr PreparedList(ArgumentList* list) noexcept : list_(list) {}
  PreparedList(const PreparedList&) = delete;
  PreparedList& operator=(const PreparedList&) = delete;

  operator ArgumentList*() const noexcept { return list_.load(std::memory_order_acquire); }
  ArgumentList* operator->() const noexcept { return *this; }
  void Publish(ArgumentList* list) noexcept { list_.store(list, std::memory_order_release); }

 private:
  std::atomic<ArgumentList*> list_;
};

// Calls a command's member function on the extension with the context and the
// converted values laid out in arguments (frame/argument_values.h).
using CommandHandler = void (*)(CServerExtension& extension, CRequestContext& context,
                                const unsigned char* arguments);

// An entry is one of three kinds: a command entry (name, handler, type
// codes); an argument-names entry (no handler, a names text), which belongs
// to the command entry in front of it; or a default-command entry (name,
// handler, no type codes), which designates the default command by its
// handler.
struct CommandMapEntry {
  constexpr CommandMapEntry(const char* name, CommandHandler commandHandler, const char* typeCodes) noexcept
      : commandName(name), handler(commandHandler), argumentText(typeCodes), namesCopy(nullptr) {}
  constexpr explicit CommandMapEntry(const char* namesText) noexcept
      : preparedList(nullptr), handler(nullptr), argumentText(namesText), namesCopy(nullptr) {}

  union {
    const char* commandName;     // command and default-command entries
    PreparedList preparedList;   // argument-names entry: set on first use
  };
  CommandHandler handler;    // null marks an argument-names entry
  const char* argumentText;  // type codes, names text, or null (default command)
  char* namesCopy;           // argument-names entry: the text preparedList points into
};

struct CommandMap {
  constexpr CommandMap(std::uint32_t (*entryCount)(), const CommandMap* base, CommandMapEntry* table) noexcept
      : getEntryCount(entryCount), baseMap(base), entries(table) {}
  CommandMap(const CommandMap&) = delete;
  CommandMap& operator=(const CommandMap&) = delete;
  // The map's teardown at unload.
  ~CommandMap();

  std::uint32_t (*getEntryCount)();
  const CommandMap* baseMap;
  CommandMapEntry* entries;
  // Set by the first ReleaseArgumentLists of this map.
  mutable bool released = false;
};

// Frees the prepared lists of the map's argument-names entries; runs at most
// once per map. Only while no request runs.
void ReleaseArgumentLists(const CommandMap& map) noexcept;

// Frees one argument-names entry's prepared list and names copy and clears
// both fields.
void ReleaseArgumentList(CommandMapEntry& entry) noexcept;

}  // namespace tarvex
