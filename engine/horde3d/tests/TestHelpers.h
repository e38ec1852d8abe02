#pragma once

#include "engine/horde3d/Horde3D.h"

#include <string>
#include <vector>

namespace horde3d_test
{

struct Message
{
    std::string text;
    int level;
};

// Pops every queued renderer message.
inline std::vector<Message> popMessages()
{
    std::vector<Message> out;
    for (;;)
    {
        int level = 0;
        std::string text = h3dPopMessage(&level, nullptr);
        if (text.empty())
            return out;
        out.push_back({text, level});
    }
}

// Whether the messages hold text at level (exactly once).
inline bool hasMessage(const std::vector<Message>& messages, const std::string& text, int level)
{
    int found = 0;
    for (const Message& m : messages)
        found += (m.text == text && m.level == level) ? 1 : 0;
    return found == 1;
}

} // namespace horde3d_test

#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"

namespace horde3d_test
{

// A resource kind for tests: its data is a list of ';'-separated items, answered as element 1
// with string parameter 2; it can hold an engine reference to another resource.
class ItemsResource : public Horde3D::Resource
{
public:
    static constexpr int Type = 990;

    ItemsResource(const std::string& name, int flags, int type = Type) : Resource(type, name, flags) {}
    static Horde3D::Resource* factoryFunc(const std::string& name, int flags) { return new ItemsResource(name, flags); }

    Horde3D::Resource* clone() override
    {
        auto* copy = new ItemsResource(_name, _flags, _type);
        copy->items = items;
        return copy;
    }
    void initDefault() override { items.clear(); }
    void release() override { dependency = nullptr; }
    bool load(const char* data, int size) override
    {
        if (!Resource::load(data, size))
            return false;
        std::string text(data, size_t(size));
        size_t start = 0;
        for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
            items.push_back(text.substr(start, end - start));
        items.push_back(text.substr(start));
        return true;
    }
    int getElemCount(int elem) override { return elem == 1 ? int(items.size()) : Resource::getElemCount(elem); }
    const char* getElemParamStr(int elem, int elemIdx, int param) override
    {
        if (elem == 1 && param == 2 && elemIdx >= 0 && elemIdx < int(items.size()))
            return items[size_t(elemIdx)].c_str();
        return Resource::getElemParamStr(elem, elemIdx, param);
    }

    std::vector<std::string> items;
    Horde3D::PResource dependency;
};

// A kind that answers nothing of its own (it cannot be cloned either).
class PlainResource : public Horde3D::Resource
{
public:
    static constexpr int Type = 991;

    PlainResource(const std::string& name, int flags) : Resource(Type, name, flags) {}
    static Horde3D::Resource* factoryFunc(const std::string& name, int flags) { return new PlainResource(name, flags); }
};

inline void registerTestTypes(Horde3D::ResourceRegistry& registry)
{
    registry.registerType(ItemsResource::Type, "Items", nullptr, nullptr, &ItemsResource::factoryFunc);
    registry.registerType(PlainResource::Type, "Plain", nullptr, nullptr, &PlainResource::factoryFunc);
}

} // namespace horde3d_test
