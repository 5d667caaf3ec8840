// After every unit test: no call that a store made may break the backend's
// command table (checked through the recording client).
import { afterEach, expect } from 'vitest';
import { takeStoreFaults } from './contractHost';

afterEach(() => {
  expect(takeStoreFaults()).toEqual([]);
});
