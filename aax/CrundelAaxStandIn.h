#pragma once

/*
    The C interface of Crundel3.aaxdll, the AAX stand-in module.

    This module is built when no AAX SDK is available. It exports the seven ACF entry
    points under their usual names, but with signatures of its own (declared below): it
    is not an AAX plug-in and no AAX host can load it. It lets a test drive the plug-in
    the way an AAX host drives the framework's AAX wrapper: describe the effect with a
    short-lived processor, then create, run and destroy effect instances.

    A host calls, in this order:
        ACFStartup, ACFGetSDKVersion, ACFRegisterPlugin, ACFRegisterComponent (per plug-in ID),
        ACFGetClassFactory, then the factory's instance functions, ACFCanUnloadNow, ACFShutdown.

    Plug-in IDs: one per accepted bus layout, formed from the product code 'Eytb' by
    keeping its first two bytes and replacing the last two with the layout's input and
    output channel counts as hexadecimal digits: mono to mono is 'Ey11', stereo to stereo
    'Ey22'. The manufacturer code 'Manu' and the product code 'Eytb' are reported beside
    them, so the three together name one layout of this effect.
*/

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined (CRUNDEL_AAX_BUILDING_MODULE)
 #if defined (_WIN32)
  #define CRUNDEL_AAX_EXPORT __declspec (dllexport)
 #else
  #define CRUNDEL_AAX_EXPORT __attribute__ ((visibility ("default")))
 #endif
#else
 #define CRUNDEL_AAX_EXPORT
#endif

/** Result codes of every entry point and instance function. */
enum
{
    crundelAaxOk             = 0,  /**< done; from ACFCanUnloadNow: the module may be unloaded */
    crundelAaxNotStarted     = 1,  /**< ACFStartup has not been called */
    crundelAaxNotDescribed   = 2,  /**< ACFRegisterPlugin has not been called */
    crundelAaxInvalidArgument = 3, /**< a null pointer, a wrong channel count or block size */
    crundelAaxUnknownPlugInId = 4, /**< the plug-in ID is not one of the description */
    crundelAaxBusy           = 5,  /**< processors or instances are still alive */
    crundelAaxBufferTooSmall = 6,  /**< the state does not fit the caller's buffer */
    crundelAaxFailed         = 7   /**< the framework could not create a processor */
};

enum
{
    crundelAaxTextSize   = 128,
    crundelAaxMaxNames   = 4,
    crundelAaxMaxLayouts = 16
};

/** One accepted bus layout (main input and main output) and its plug-in ID. */
typedef struct CrundelAaxLayout
{
    uint32_t plugInId;
    int32_t numInputChannels;
    int32_t numOutputChannels;
    char inputFormat[crundelAaxTextSize];     /**< the framework's name of the channel set, e.g. "Mono" */
    char outputFormat[crundelAaxTextSize];
} CrundelAaxLayout;

/** What ACFRegisterPlugin reports about the effect. Texts are UTF-8 and null-terminated. */
typedef struct CrundelAaxDescription
{
    char standInNotice[crundelAaxTextSize];   /**< says that this is a stand-in, not an AAX plug-in */

    char packageName[crundelAaxTextSize];
    char packageDescription[crundelAaxTextSize];
    char manufacturerName[crundelAaxTextSize];
    char effectIdentifier[crundelAaxTextSize]; /**< reverse-domain identifier of the effect */

    int32_t numEffectNames;                   /**< the description first, then the processor's display names */
    char effectNames[crundelAaxMaxNames][crundelAaxTextSize];

    uint32_t manufacturerId;                  /**< four characters, first character in the highest byte */
    uint32_t productId;
    uint32_t packageVersion;                  /**< 0xMMmmpp: major, minor, patch */
    uint32_t category;                        /**< 0: no category */

    char processorWrapperType[crundelAaxTextSize]; /**< the wrapper type the describing processor was created with */

    int32_t numInputBuses;
    int32_t numOutputBuses;
    char mainInputBusName[crundelAaxTextSize];
    char mainOutputBusName[crundelAaxTextSize];

    int32_t numLayouts;
    CrundelAaxLayout layouts[crundelAaxMaxLayouts];
} CrundelAaxDescription;

/** One effect instance: a processor of its own, created for one plug-in ID. */
typedef struct CrundelAaxInstance CrundelAaxInstance;

/** The instance functions that ACFGetClassFactory hands out. */
typedef struct CrundelAaxClassFactory
{
    /** Creates an instance for a described plug-in ID; returns null for an unknown ID. */
    CrundelAaxInstance* (*createInstance) (uint32_t plugInId);

    /** Destroys an instance and its processor. */
    void (*destroyInstance) (CrundelAaxInstance* instance);

    /** Returns the number of channels that process () expects (the layout's channel count). */
    int32_t (*getNumChannels) (const CrundelAaxInstance* instance);

    /** Prepares for a sample rate and a largest block size. */
    int32_t (*prepare) (CrundelAaxInstance* instance, double sampleRate, int32_t maximumBlockSize);

    /** Processes one block in place: numChannels must match the layout, numSamples the prepared size at most. */
    int32_t (*process) (CrundelAaxInstance* instance, float* const* channels, int32_t numChannels, int32_t numSamples);

    /** Releases the resources of the last prepare. */
    int32_t (*release) (CrundelAaxInstance* instance);

    /** Writes the state chunk's size to *size and, when it fits in capacity bytes, the chunk to destination. */
    int32_t (*getState) (CrundelAaxInstance* instance, void* destination, int32_t capacity, int32_t* size);

    /** Restores a state chunk. */
    int32_t (*setState) (CrundelAaxInstance* instance, const void* data, int32_t size);
} CrundelAaxClassFactory;

/** Initialises the framework for this module; calls nest with ACFShutdown. */
CRUNDEL_AAX_EXPORT int32_t ACFStartup (void);

/** Shuts the framework down again; refuses (busy) while instances or processors are alive. */
CRUNDEL_AAX_EXPORT int32_t ACFShutdown (void);

/** Reports the version of this module's own interface and a text naming it a stand-in. */
CRUNDEL_AAX_EXPORT int32_t ACFGetSDKVersion (uint32_t* interfaceVersion, const char** text);

/** Describes the effect, using one processor that is deleted before the call returns. */
CRUNDEL_AAX_EXPORT int32_t ACFRegisterPlugin (CrundelAaxDescription* description);

/** Looks up the layout of one plug-in ID of the description. */
CRUNDEL_AAX_EXPORT int32_t ACFRegisterComponent (uint32_t plugInId, CrundelAaxLayout* layout);

/** Hands out the instance functions. */
CRUNDEL_AAX_EXPORT int32_t ACFGetClassFactory (const CrundelAaxClassFactory** factory);

/** Reports the processors alive in this module; ok (may unload) when there are none, busy otherwise. */
CRUNDEL_AAX_EXPORT int32_t ACFCanUnloadNow (int32_t* numLiveProcessors);

typedef int32_t (*CrundelAaxStartupFunction) (void);
typedef int32_t (*CrundelAaxShutdownFunction) (void);
typedef int32_t (*CrundelAaxGetSDKVersionFunction) (uint32_t*, const char**);
typedef int32_t (*CrundelAaxRegisterPluginFunction) (CrundelAaxDescription*);
typedef int32_t (*CrundelAaxRegisterComponentFunction) (uint32_t, CrundelAaxLayout*);
typedef int32_t (*CrundelAaxGetClassFactoryFunction) (const CrundelAaxClassFactory**);
typedef int32_t (*CrundelAaxCanUnloadNowFunction) (int32_t*);

#ifdef __cplusplus
}
#endif
