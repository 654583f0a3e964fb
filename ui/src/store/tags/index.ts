export { naturalCompare } from './naturalCompare';
export { TAG_PATH_PATTERN, MAX_TAG_LENGTH, validateTagName, extractTags, type TagNameCheck } from './tagSyntax';
export { rewriteTagInContent, removeTagFromContent, tidyAfterRemoval } from './tagRewrites';
export { buildTagTree, sortTagTree, type TagTreeNode, type TagSortMode, type TagOrderMap } from './tagTree';
export { slugifyTag, pathToTag } from './foreignNames';
