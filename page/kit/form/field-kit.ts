// The kit's bound fields under one name, as screens use them (`FieldKit.Text`).
import { FieldText } from './field-text';

export const FieldKit = { Text: FieldText } as const;
