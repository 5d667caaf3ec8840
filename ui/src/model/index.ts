// The pure models of the interface: records in, records out, no React.
export * from './profiles';
export * from './plan';
export * from './show';
export * from './aim';
export * from './color';
export * as visual from './visual';
export * as matrix from './matrix';
