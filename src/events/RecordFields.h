/*
 * Gives each event type's field positions as an unscoped enum inside its own namespace. A name
 * such as SlideDeckField::SlideCount therefore converts to the int fieldId that the readers and
 * layouts take, and several types can reuse names like ContentId without clashing. Values start at
 * 0 and rise by one in declaration order, so inserting or removing a name shifts every later
 * position.
 */
#pragma once

// The position (fieldId) of every field of each event type's record, in record order. The
// layouts in EventType.cpp are written field by field with these names, so a name always reads
// the field its layout declares; fields the player never reads are named Unused<position>.

namespace ConferenceInfoField {
// LogoEncoding (6), LogoOffset (7) and LogoSize (8) are the positions that EventType.cpp turns
// into the logo's media reference, at bytes 17, 18 and 22.
enum Id : int {
    StartTime,
    Unused1,
    Unused2,
    Unused3,
    Unused4,
    Unused5,
    LogoEncoding,
    LogoOffset,
    LogoSize,
    Unused9,
    Unused10,
    PresenterFirst,
    PresenterSecond,
    ItalicLine,
    SecondBoldLine,
    FirstBoldLine
};
}

namespace ContentAllocateField {
enum Id : int { ContentId, Kind };
}

namespace ContentDeallocateField {
enum Id : int { ContentId };
}

namespace ContentShowField {
enum Id : int { ContentId };
}

namespace SlideDeckField {
// SlideCount (1) is both a value in its own right and the count of strings in SlideTitles.
enum Id : int { DeckId, SlideCount, Title, Subtitle, SlideTitles };
}

namespace Slides10Field {
enum Id : int { Unused0 };
}

namespace SlideImageField {
enum Id : int { DeckId, SlideNumber, Encoding, Unused3, Unused4, BlockOffset, BlockSize, Unused7 };
}

namespace Slides12Field {
enum Id : int { Unused0, Unused1 };
}

namespace SlideShowField {
enum Id : int { ContentId, DeckId, SlideNumber };
}

namespace AudioStreamField {
enum Id : int { MediaType, Duration, ClipOffset, ClipLength, Url };
}

namespace AppShareResetField {
enum Id : int { ContentId };
}

namespace AppShareFrameField {
enum Id : int { ContentId, Encoding, Unused2, Unused3, BlockOffset, BlockSize };
}

namespace AppShareUpdateField {
// Rectangles runs to the end of the record, so no field can be placed after it.
enum Id : int { ContentId, RectangleCount, Rectangles };
}

namespace AppSharePaletteField {
enum Id : int { ContentId, PaletteType, Palette };
}

namespace AppSharePointerField {
enum Id : int { ContentId, X, Y, PointerKind };
}

namespace AnnotationImageField {
enum Id : int {
    ContentId,
    AnnotationId,
    ZFlag,
    Encoding,
    X,
    Y,
    Width,
    Height,
    BlockOffset,
    BlockSize
};
}

namespace AnnotationShapeField {
enum Id : int {
    ContentId,
    AnnotationId,
    ZFlag,
    Shape,
    X1,
    Y1,
    X2,
    Y2,
    PenWidth,
    PenRed,
    PenGreen,
    PenBlue,
    FillRed,
    FillGreen,
    FillBlue,
    ExtraOffset,
    ExtraDataSize
};
}

namespace AnnotationTextField {
enum Id : int {
    ContentId,
    AnnotationId,
    ZFlag,
    X,
    Y,
    Red,
    Green,
    Blue,
    PixelSize,
    StyleFlags,
    Family,
    StyleHint,
    Text
};
}

namespace AnnotationMoveField {
enum Id : int { ContentId, AnnotationId, ZFlag, X, Y, Width, Height };
}

namespace AnnotationCanvasSizeField {
enum Id : int { ContentId, Width, Height };
}

namespace AnnotationDeleteField {
enum Id : int { ContentId, AnnotationId };
}

namespace AnnotationClearField {
enum Id : int { ContentId };
}
