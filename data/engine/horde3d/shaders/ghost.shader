[[PARAMETERS]]
// The ghost car: a plain-colour voxel body (colours carried in the texture coordinates as the voxel
// bodies carry them) drawn after the opaque scene, blended over it with diffuseColor's alpha, only
// its nearest surface. Its
// light is its own (the translucent stage sees no environment): a soft key from above and the
// front, and a pale rim where the surface turns away from the eye, so the outline reads over sky,
// sand and snow alike.
float4 diffuseColor = {1.0, 1.0, 1.0, 0.5};
sampler2D albedoMap = sampler_state { Address = Wrap; Filter = Trilinear; };

[[CONTEXTS]]
// First only the nearest surface's depth (the colour is blended away with alpha 0), then the colour
// where the depth matches: the car is seen through once, not wheel through wheel.
context TRANSLUCENT_DEPTH
{
	VertexShader = compile VS_GHOST;
	PixelShader = compile FS_DEPTH_ONLY;
	ZWriteEnable = true;
	BlendMode = Blend;
}

context TRANSLUCENT
{
	VertexShader = compile VS_GHOST;
	PixelShader = compile FS_GHOST;
	ZWriteEnable = false;
	BlendMode = Blend;
}

[[VS_GHOST]]
#include "utilityLib/vertCommon.glsl"
// Both passes must land on the very same depth.
invariant gl_Position;
uniform mat4 viewProjMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 faceUV;
varying vec3 colorData;
varying float ao;

void main( void )
{
	vec2 corner = floor( texCoords0 );
	faceUV = corner;
	colorData = vec3( texCoords0 - corner, texCoords1.x ) * ( 256.0 / 255.0 );
	ao = texCoords1.y;
	vec4 world = calcWorldPos( vec4( vertPos, 1.0 ) );
	wsPos = world.xyz;
	wsNormal = calcWorldVec( normal );
	gl_Position = viewProjMat * world;
}

[[FS_GHOST]]
precision highp float;
uniform vec4 diffuseColor;
uniform vec3 viewerPos;
uniform sampler2D albedoMap;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 faceUV;
varying vec3 colorData;
varying float ao;

void main( void )
{
	vec3 n = normalize( wsNormal );
	vec3 toEye = normalize( viewerPos - wsPos );
	float key = 0.6 + 0.4 * max( dot( n, normalize( vec3( -0.4, 0.8, 0.45 ) ) ), 0.0 );
	float rim = 1.0 - abs( dot( n, toEye ) );
	vec3 colour = colorData * texture2D( albedoMap, faceUV ).rgb * key * ( 0.7 + 0.3 * ao );
	// A cool tint: the ghost reads as a ghost over any ground.
	colour = mix( colour, vec3( 0.55, 0.8, 1.0 ), 0.4 );
	colour = mix( colour, vec3( 0.9, 0.97, 1.0 ), rim * rim * 0.6 ) * diffuseColor.rgb;
	gl_FragColor = vec4( colour, diffuseColor.a );
}

[[FS_DEPTH_ONLY]]
precision highp float;

void main( void )
{
	gl_FragColor = vec4( 0.0 );
}
