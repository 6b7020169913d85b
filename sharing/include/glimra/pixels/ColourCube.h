#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glimra/pixels/ColourMap.h"

namespace glimra {

// A colour map of evenly spaced levels per channel, used for viewers that ask
// for colour-mapped pixels while the shared frame is true colour. The entry of
// the level triple (r, g, b) sits at ((r x nGreen) + g) x nBlue + b and holds
// the colour index of that triple.
class ColourCube : public ColourMap {
public:
    // The table starts as the identity: entry i holds index i.
    ColourCube(int nRed, int nGreen, int nBlue);

    // An index past the cube leaves the outputs untouched.
    void Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue) override;

    int Size() const { return nRed_ * nGreen_ * nBlue_; }
    int Levels(int channel) const { return channel == 0 ? nRed_ : channel == 1 ? nGreen_ : nBlue_; }
    int NRed() const { return nRed_; }
    int NGreen() const { return nGreen_; }
    int NBlue() const { return nBlue_; }
    uint32_t Entry(int index) const { return table_[static_cast<size_t>(index)]; }

private:
    int nRed_;
    int nGreen_;
    int nBlue_;
    std::vector<uint32_t> table_;
};

}  // namespace glimra
