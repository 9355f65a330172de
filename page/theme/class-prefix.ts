// The kit's class names: one fixed prefix so screens and tests can find kit parts.
export const CLASS_PREFIX = 'velto';

export const prefixedClass = (name: string): string => `${CLASS_PREFIX}__${name}`;
