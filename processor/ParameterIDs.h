/*
 * Defines the plug-in's parameter IDs as string constants. The layout code adds its parameters in
 * the order listed here. Each string equals its constant's name, and that string is the key every
 * parameter is looked up and saved under.
 */
#pragma once

/** The IDs of the plug-in's 23 parameters, in the order the host sees them. */
namespace ParameterIDs
{
    // A saved state names each parameter by its ID string. Renaming one means older states no
    // longer match it, so on restore it takes the processor's current value.
    inline constexpr const char* sampleRatioKnob = "sampleRatioKnob";
    inline constexpr const char* bitrateKnob = "bitrateKnob";
    inline constexpr const char* shiftKnob = "shiftKnob";
    inline constexpr const char* driveKnob = "driveKnob";
    inline constexpr const char* widthKnob = "widthKnob";
    inline constexpr const char* lpfKnob = "lpfKnob";
    inline constexpr const char* lpfresKnob = "lpfresKnob";
    inline constexpr const char* hpfKnob = "hpfKnob";
    inline constexpr const char* hpfresKnob = "hpfresKnob";
    inline constexpr const char* mixGainKnob = "mixGainKnob";
    inline constexpr const char* inputGainKnob = "inputGainKnob";
    inline constexpr const char* outputGainKnob = "outputGainKnob";
    // From here on the IDs belong to on/off switches. All the IDs above belong to continuous
    // parameters.
    inline constexpr const char* lpfPower = "lpfPower";
    inline constexpr const char* hpfPower = "hpfPower";
    inline constexpr const char* powerPower = "powerPower";
    inline constexpr const char* MpowerPower = "MpowerPower";
    inline constexpr const char* diskPower = "diskPower";
    inline constexpr const char* typeAbutton = "typeAbutton";
    inline constexpr const char* typeBbutton = "typeBbutton";
    inline constexpr const char* typeCbutton = "typeCbutton";
    inline constexpr const char* typeDbutton = "typeDbutton";
    inline constexpr const char* typeEbutton = "typeEbutton";
    inline constexpr const char* typeFbutton = "typeFbutton";
} // namespace ParameterIDs
