// These builders make command-map entries from member functions. A command's
// type codes are derived from its handler's parameter types when the entry is
// built, so a map cannot declare arguments that its handler does not take.
//
// A handler is a member function of the extension class taking the request's
// context and then one parameter per argument:
//   std::int16_t (short) -> 1, std::int32_t -> 2, float -> 3, double -> 4,
//   char* or const char* (the decoded text) -> 5, no parameters at all -> 6,
//   exactly (char* or const char*, std::uint32_t) -> 7: the undecoded
//   argument text and the context's queryLength.
// Its return value is not used. Text defaults of a names text point into
// shared memory: a handler must not change a text it was given.
//
//   class CMyExtension : public CServerExtension {
//    public:
//     CMyExtension() : CServerExtension('&') {}
//     const CommandMap* GetCommandMap() override { return &commandMap; }
//     void Greet(CRequestContext& context, const char* who, std::int32_t times);
//     static CommandMapEntry commandEntries[];
//     static const CommandMap commandMap;
//   };
//
//   TARVEX_CONSTINIT CommandMapEntry CMyExtension::commandEntries[] = {
//       CommandEntry<&CMyExtension::Greet>("Greet"),
//       ArgumentNames("who times=1"),
//       DefaultCommandEntry<&CMyExtension::Greet>("Greet"),
//   };
//   TARVEX_CONSTINIT const CommandMap CMyExtension::commandMap{
//       &EntryCountOf<CMyExtension::commandEntries>, &CServerExtension::commandMap,
//       CMyExtension::commandEntries};
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "frame/argument_values.h"
#include "frame/command_map.h"
#include "frame/request_context.h"
#include "frame/server_extension.h"

namespace tarvex {

namespace binding {

template <typename... Types>
struct TypeList {};

template <typename T>
constexpr bool kIsTextPointer = std::is_same_v<T, char*> || std::is_same_v<T, const char*>;

template <typename T>
constexpr bool kIsSignedInteger =
    std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t>;

// Returns the type code of a handler parameter, or 0 for a type that no code
// carries.
template <typename T>
constexpr char TypeCodeOf() noexcept {
  if constexpr (kIsTextPointer<T>) return argTypeText;
  else if constexpr (std::is_same_v<T, float>) return argTypeFloat;
  else if constexpr (std::is_same_v<T, double>) return argTypeDouble;
  else if constexpr (kIsSignedInteger<T> && sizeof(T) == 2) return argTypeShort;
  else if constexpr (kIsSignedInteger<T> && sizeof(T) == 4) return argTypeLong;
  else return 0;
}

template <typename... Parameters>
constexpr bool kIsRaw = false;
template <typename Text, typename Length>
constexpr bool kIsRaw<Text, Length> = kIsTextPointer<Text> && std::is_same_v<Length, std::uint32_t>;

template <typename... Parameters>
struct TypeCodeText {
  static constexpr char text[] = {TypeCodeOf<Parameters>()..., '\0'};
};
template <>
struct TypeCodeText<> {
  static constexpr char text[] = {argTypeNone, '\0'};
};
struct RawTypeCodeText {
  static constexpr char text[] = {argTypeRaw, '\0'};
};

// Returns the offset of parameter index in the argument area: the sizes of
// the parameters in front of it.
template <typename... Parameters>
constexpr std::size_t ArgumentOffset(std::size_t index) noexcept {
  constexpr std::size_t sizes[] = {ArgumentSize(TypeCodeOf<Parameters>())..., 0};
  std::size_t offset = 0;
  for (std::size_t k = 0; k < index; ++k) offset += sizes[k];
  return offset;
}

template <typename T>
T ReadArgument(const unsigned char* at) noexcept {
  constexpr char code = TypeCodeOf<T>();
  if constexpr (code == argTypeShort) {
    std::uint32_t widened;
    std::memcpy(&widened, at, sizeof widened);
    return static_cast<T>(static_cast<std::int16_t>(static_cast<std::uint16_t>(widened)));
  } else if constexpr (code == argTypeLong) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return static_cast<T>(value);
  } else if constexpr (code == argTypeText) {
    char* text;
    std::memcpy(&text, at, sizeof text);
    return text;
  } else {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
}

template <typename F>
struct HandlerTraits {
  static constexpr bool kValid = false;
};
template <typename C, typename R, typename... Parameters>
struct HandlerTraits<R (C::*)(CRequestContext&, Parameters...)> {
  static constexpr bool kValid = true;
  using Class = C;
  using List = TypeList<Parameters...>;
};
template <typename C, typename R, typename... Parameters>
struct HandlerTraits<R (C::*)(CRequestContext&, Parameters...) noexcept>
    : HandlerTraits<R (C::*)(CRequestContext&, Parameters...)> {};

template <auto Handler, typename List = typename HandlerTraits<decltype(Handler)>::List>
struct CommandBinding;

template <auto Handler, typename... Parameters>
struct CommandBinding<Handler, TypeList<Parameters...>> {
  using Class = typename HandlerTraits<decltype(Handler)>::Class;
  static constexpr bool kRaw = kIsRaw<Parameters...>;

  static_assert(std::is_base_of_v<CServerExtension, Class>, "a handler is a member of an extension class");
  static_assert(kRaw || ((TypeCodeOf<Parameters>() != 0) && ...),
                "handler parameters must be std::int16_t, std::int32_t, float, double, (const) char*, "
                "or exactly (const) char* and std::uint32_t");
  static_assert(kRaw || ArgumentOffset<Parameters...>(sizeof...(Parameters)) <= kArgumentAreaSize,
                "too many arguments for the argument area");

  static constexpr const char* TypeCodes() noexcept {
    if constexpr (kRaw) return RawTypeCodeText::text;
    else return TypeCodeText<Parameters...>::text;
  }

  static void Invoke(CServerExtension& extension, CRequestContext& context, const unsigned char* arguments) {
    Call(static_cast<Class&>(extension), context, arguments, std::index_sequence_for<Parameters...>{});
  }

 private:
  template <std::size_t... Index>
  static void Call(Class& object, CRequestContext& context, const unsigned char* arguments,
                   std::index_sequence<Index...>) {
    if constexpr (kRaw) {
      char* text;
      std::uint32_t length;
      std::memcpy(&text, arguments, sizeof text);
      std::memcpy(&length, arguments + sizeof text, sizeof length);
      (object.*Handler)(context, text, length);
    } else {
      (object.*Handler)(context, ReadArgument<Parameters>(arguments + ArgumentOffset<Parameters...>(Index))...);
    }
  }
};

}  // namespace binding

// Builds a command entry: its name, its handler and the type codes of the
// handler's parameters. Arguments are positional unless an ArgumentNames
// entry follows.
template <auto Handler>
constexpr CommandMapEntry CommandEntry(const char* name) noexcept {
  static_assert(binding::HandlerTraits<decltype(Handler)>::kValid,
                "a handler is a member function taking CRequestContext& first");
  using Binding = binding::CommandBinding<Handler>;
  return CommandMapEntry(name, &Binding::Invoke, Binding::TypeCodes());
}

// Builds the entry that names the arguments of the command entry in front of
// it: one name per type code, separated by blanks. name=value gives a
// default, quoted in '' when it holds blanks. Names without a default come
// first.
constexpr CommandMapEntry ArgumentNames(const char* namesText) noexcept { return CommandMapEntry(namesText); }

// Builds the entry that designates the command entry of the same handler as
// the default command.
template <auto Handler>
constexpr CommandMapEntry DefaultCommandEntry(const char* name) noexcept {
  static_assert(binding::HandlerTraits<decltype(Handler)>::kValid,
                "a handler is a member function taking CRequestContext& first");
  return CommandMapEntry(name, &binding::CommandBinding<Handler>::Invoke, nullptr);
}

// Serves as the getEntryCount operation of a map whose entries are the array
// Entries.
template <const auto& Entries>
std::uint32_t EntryCountOf() noexcept {
  return static_cast<std::uint32_t>(std::extent_v<std::remove_reference_t<decltype(Entries)>>);
}

}  // namespace tarvex
