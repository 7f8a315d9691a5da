// Every filter of the module, one row each, in definition order (which is
// the order of registration). A row is
//     FILTER(binding, name, dimension, definition line)
// where `binding` names the <binding>_binding that its binding source
// defines (the 2-D and the 3-D filter share it). The registry, the binding
// declarations and each level's table all expand this one list.
#pragma once

#define VANTREL_FILTER_LIST(FILTER)                          \
    FILTER(autolevel, "_autolevel", 2, 425)                   \
    FILTER(autolevel, "_autolevel_3D", 3, 435)                \
    FILTER(equalize, "_equalize", 2, 446)                     \
    FILTER(equalize, "_equalize_3D", 3, 456)                  \
    FILTER(gradient, "_gradient", 2, 467)                     \
    FILTER(gradient, "_gradient_3D", 3, 477)                  \
    FILTER(maximum, "_maximum", 2, 488)                       \
    FILTER(maximum, "_maximum_3D", 3, 498)                    \
    FILTER(mean, "_mean", 2, 509)                             \
    FILTER(mean, "_mean_3D", 3, 519)                          \
    FILTER(geometric_mean, "_geometric_mean", 2, 530)         \
    FILTER(geometric_mean, "_geometric_mean_3D", 3, 540)      \
    FILTER(subtract_mean, "_subtract_mean", 2, 551)           \
    FILTER(subtract_mean, "_subtract_mean_3D", 3, 561)        \
    FILTER(median, "_median", 2, 572)                         \
    FILTER(median, "_median_3D", 3, 582)                      \
    FILTER(minimum, "_minimum", 2, 593)                       \
    FILTER(minimum, "_minimum_3D", 3, 603)                    \
    FILTER(enhance_contrast, "_enhance_contrast", 2, 614)     \
    FILTER(enhance_contrast, "_enhance_contrast_3D", 3, 624)  \
    FILTER(modal, "_modal", 2, 635)                           \
    FILTER(modal, "_modal_3D", 3, 645)                        \
    FILTER(pop, "_pop", 2, 656)                               \
    FILTER(pop, "_pop_3D", 3, 666)                            \
    FILTER(sum, "_sum", 2, 677)                               \
    FILTER(sum, "_sum_3D", 3, 687)                            \
    FILTER(threshold, "_threshold", 2, 698)                   \
    FILTER(threshold, "_threshold_3D", 3, 708)                \
    FILTER(noise_filter, "_noise_filter", 2, 719)             \
    FILTER(noise_filter, "_noise_filter_3D", 3, 729)          \
    FILTER(entropy, "_entropy", 2, 740)                       \
    FILTER(entropy, "_entropy_3D", 3, 750)                    \
    FILTER(otsu, "_otsu", 2, 761)                             \
    FILTER(otsu, "_otsu_3D", 3, 771)                          \
    FILTER(windowed_hist, "_windowed_hist", 2, 782)           \
    FILTER(majority, "_majority", 2, 792)                     \
    FILTER(majority, "_majority_3D", 3, 802)
