/** A date format as the Settings screen lists it, with its sample for 14 May 2024, 23:30. */
export interface DateFormatOption {
  id: string;
  label: string;
  sample: string;
}

/** Every date format, in menu order. */
export const DATE_TIME_FORMAT_OPTIONS: readonly DateFormatOption[] = [
  { id: 'verbose-12h', label: 'Verbose · 12-hour', sample: 'Tuesday, May 14, 2024 · 11:30 PM' },
  { id: 'verbose-24h', label: 'Verbose · 24-hour', sample: 'Tuesday, May 14, 2024 · 23:30' },
  { id: 'compact-12h', label: 'Compact · 12-hour', sample: 'May 14, 2024 · 11:30 PM' },
  { id: 'compact-24h', label: 'Compact · 24-hour', sample: '14 May 2024, 23:30' },
  { id: 'us-slash-12h', label: 'US slash · 12-hour', sample: '5/14/2024, 11:30 PM' },
  { id: 'eu-slash-24h', label: 'EU slash · 24-hour', sample: '14/05/2024, 23:30' },
  { id: 'iso', label: 'ISO', sample: '2024-05-14 23:30' },
  { id: 'verbal-12h', label: 'Verbal · 12-hour', sample: '11:30 PM, 14th May 2024' },
  { id: 'verbal-24h', label: 'Verbal · 24-hour', sample: '23:30, 14th May 2024' },
];
