#pragma once

#include "engine/render/cRenderResources.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support
{

// A 1 x height x 1 box model standing on y = 0, built in memory under the given name (geometry
// "<name>.geo"); both resources go into `keep`, which holds them loaded for the test.
inline void buildBoxModel(std::vector<std::unique_ptr<Tesk::cRenderResource>>& keep, const char* name, float height)
{
    const float p[24] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, height, -0.5f, -0.5f, height, -0.5f,
                         -0.5f, 0, 0.5f,  0.5f, 0, 0.5f,  0.5f, height, 0.5f,  -0.5f, height, 0.5f};
    const uint32_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const std::string geo = std::string(name) + ".geo";
    auto geometry = std::make_unique<Tesk::cRenderResourceGeometry>(geo.c_str(), 0);
    geometry->build(8, 12, p, idx, nullptr, nullptr, nullptr);
    auto model = std::make_unique<Tesk::cRenderResourceModel>(name, 0);
    const Tesk::sMeshDesc mesh("box", "box.material", 0, 12, 0, 7, 0);
    model->build(geo.c_str(), &mesh, 1);
    keep.push_back(std::move(geometry));
    keep.push_back(std::move(model));
}

} // namespace testing_support
