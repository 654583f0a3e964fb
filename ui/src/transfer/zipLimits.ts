/** A member passing this many unpacked bytes is dropped as soon as it passes. */
export const MAX_MEMBER_BYTES = 52_428_800;
/** The archive is refused as soon as the kept members together pass this many bytes. */
export const MAX_ARCHIVE_BYTES = 209_715_200;
/** Members above this size are not parsed (unless the archive's own manifest lists them). */
export const MAX_PARSE_BYTES = 5_242_880;
/** The longest path segment kept, in UTF-8 bytes. */
export const MAX_SEGMENT_BYTES = 255;
/** The internal reason an archive is refused for its size. */
export const ARCHIVE_TOO_LARGE = 'Archive too large to import safely.';
